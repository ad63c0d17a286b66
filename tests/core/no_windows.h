// A backend with no windows, for the portable core on its own: what the core calls of
// its backend, answering as for objects that never get a window. Memory blocks are
// pieces of the heap, as in the GTK backend.
#pragma once

#include "platform/com.h"

namespace core_test {

// The control that every window object of these tests hosts; none when null.
extern IDispatch* hostedControl;
// How many memory blocks have been freed.
extern int blocksFreed;

} // namespace core_test
