// A backend with no windows, for the portable core on its own: what the core calls of
// its backend, answering as for objects that never get a window.
#pragma once

#include "platform/com.h"

namespace core_test {

// The control that every window object of these tests hosts; none when null.
extern IDispatch* hostedControl;

} // namespace core_test
