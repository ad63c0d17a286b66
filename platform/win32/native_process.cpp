// What the process settles about itself as it starts.
#include "platform/win32/bridge.h"

#include <windows.h>

namespace native {

// After a crash, a hang or an update the system starts the program again, as at first.
// Where it cannot, nothing is lost that the player would miss.
void RegisterForRestart() {
    RegisterApplicationRestart(nullptr, 0);
}

} // namespace native
