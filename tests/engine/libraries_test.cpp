// WebKit's libraries load on a worker while the main thread goes on: whatever the main
// thread opens meanwhile, neither waits for the other for ever, and every library is in.
#include "engine_libraries.h"
#include "platform/gtk/browser_libraries.h"

#include <cstdio>
#include <dlfcn.h>
#include <gmodule.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child, so that a deadlock fails the test instead of hanging it.
int LoadWhileTheMainThreadOpensModules() {
    vp::StartLoadingEngineLibraries();
    // What GTK and GIO do when they load a module: GModule's lock, then the loader's.
    gint64 end = g_get_monotonic_time() + 1500 * G_TIME_SPAN_MILLISECOND;
    while (g_get_monotonic_time() < end) {
        if (GModule* self = g_module_open(nullptr, G_MODULE_BIND_LAZY))
            g_module_close(self);
        if (GModule* math = g_module_open("libm.so.6", G_MODULE_BIND_LOCAL))
            g_module_close(math);
    }
    vp::FinishLoadingEngineLibraries();
    int missing = 0;
    for (const char* library : kEngineLibraries) {
        if (!dlopen(library, RTLD_NOW | RTLD_NOLOAD)) {
            std::fprintf(stderr, "not loaded: %s\n", library);
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

TEST(EngineLibraries, LoadBesideAMainThreadOpeningModules) {
    ASSERT_GT(std::size(kEngineLibraries), 10u);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(LoadWhileTheMainThreadOpensModules());
    int status = 0;
    gint64 deadline = g_get_monotonic_time() + 60 * G_TIME_SPAN_SECOND;
    while (waitpid(child, &status, WNOHANG) == 0 && g_get_monotonic_time() < deadline)
        g_usleep(20000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "loading the libraries and opening a module at once deadlocked";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "some libraries were not loaded (see above)";
}

} // namespace
