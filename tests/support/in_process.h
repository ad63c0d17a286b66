// The program's windows in the test's own process: the toolkit started as the program
// starts it, and a dialog run modally on the main thread, as the program runs its
// windows, while a test's script drives it from a second thread.
#pragma once

#include "platform/dialog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vptest {

// What the program's start does before its first window: GTK on X11 at scale 1 on
// $DISPLAY, and the control container. False when GTK cannot open an X display.
bool StartToolkit();
// Image decoding, which the application object starts before its first window.
void StartImageDecoding();

// Runs fn on the main thread, the one that runs the modal loop, and waits for it. Throws
// when the main thread has not run it within 20 s.
void RunOnMain(std::function<void()> fn);

template <typename F> auto OnMain(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        RunOnMain(f);
    } else {
        // Shared, so that a call that runs after its wait gave up writes nowhere stale.
        auto out = std::make_shared<std::optional<R>>();
        RunOnMain([out, f] { out->emplace(f()); });
        return std::move(**out);
    }
}

class ModalRun {
public:
    // Runs dialog modally on this, the main, thread while script runs on a second one.
    // Once script returns (an exception it throws is a test failure), the dialog is ended
    // with endResult unless it has ended already; meanwhile and until then the main
    // thread answers RunOnMain. Returns what DoModal returned.
    std::intptr_t Run(CDialog& dialog, const std::function<void()>& script, int endResult);
    // From the script: the dialog's modal loop has returned.
    bool Ended() const { return m_ended; }

private:
    std::atomic<bool> m_ended{false};
};

} // namespace vptest
