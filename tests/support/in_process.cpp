#include "support/in_process.h"

#include "platform/app.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's None would stand for one of its names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace vptest {

bool StartToolkit() {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr) || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return false;
    // As the program runs: physical pixels.
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
    // Without it the fore window's browser cannot be made.
    AfxEnableControlContainer();
    return true;
}

void StartImageDecoding() {
    static Gdiplus::ULONG_PTR token = 0;
    if (token)
        return;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
}

void RunOnMain(std::function<void()> fn) {
    struct Call {
        std::function<void()> fn;
        std::promise<void> done;
    };
    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    std::future<void> done = call->done.get_future();
    // An idle source always runs on the thread that runs the default context's loop,
    // where g_main_context_invoke could run the call on this one.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& c = *static_cast<std::shared_ptr<Call>*>(data);
            c->fn();
            c->done.set_value();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Call>(call),
        [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        throw std::runtime_error("the main thread did not run a call within 20 s");
}

std::intptr_t ModalRun::Run(CDialog& dialog, const std::function<void()>& script, int endResult) {
    m_ended = false;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        try {
            script();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        try {
            RunOnMain([&] {
                // Ending the main window would quit every later modal loop of the process.
                if (AfxGetApp() && AfxGetApp()->m_pMainWnd == &dialog)
                    AfxGetApp()->m_pMainWnd = nullptr;
                if (dialog.m_hWnd)
                    dialog.EndDialog(endResult);
            });
        } catch (const std::exception& e) {
            ADD_FAILURE() << "ending the dialog: " << e.what();
        }
        done = true;
        g_main_context_wakeup(nullptr);
    });
    std::intptr_t result = dialog.DoModal();
    m_ended = true;
    // The script may still call in, and needs its calls answered.
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    driver.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return result;
}

} // namespace vptest
