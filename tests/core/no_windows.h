// A backend with no windows, for the portable core on its own: what the core calls of
// its backend, answering as for objects that never get a window, and window records with
// nothing behind them, as the tests build them. Memory blocks are pieces of the heap, as
// in the GTK backend.
#pragma once

#include "platform/window_identity.h"

#include <memory>
#include <string>
#include <vector>

// A window record; the object of ours that serves it goes with it, as with a window.
struct WindowImpl : WindowIdentity {
    WindowImpl() = default;
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;
    ~WindowImpl() { delete defaultWnd; }

    // What a hosted control was made as.
    std::string classId;
    RECT place{};
    DWORD style = 0;
};

namespace core_test {

// Whether the program enabled hosted controls, and whether one can be made.
extern bool controlContainer;
extern bool controlsCanBeMade;
// The hosted controls made, each hosting controlDispatch; the tests free them.
extern std::vector<std::unique_ptr<WindowImpl>> controls;
extern IDispatch* controlDispatch;
// How many memory blocks have been freed.
extern int blocksFreed;
// The exit codes AfxPostQuitMessage was asked for, in order.
extern std::vector<int> quits;

} // namespace core_test
