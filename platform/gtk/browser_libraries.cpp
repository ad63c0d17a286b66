// WebKit's libraries, loaded on a worker thread while the first window's frame goes out.
#include "platform/gtk/browser_libraries.h"

#include "engine_libraries.h"
#include <dlfcn.h>
#include <glib.h>

namespace vp {
namespace {

GThread* g_loader = nullptr;

gpointer LoadLibraries(gpointer) {
    // A library that cannot be opened is left to the engine's own opening, which says why.
    for (const char* library : kEngineLibraries)
        dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return nullptr;
}

} // namespace

void StartLoadingEngineLibraries() {
    if (!g_loader)
        g_loader = g_thread_try_new("engine libraries", LoadLibraries, nullptr, nullptr);
}

void FinishLoadingEngineLibraries() {
    if (g_loader)
        g_thread_join(g_loader);
    g_loader = nullptr;
}

} // namespace vp
