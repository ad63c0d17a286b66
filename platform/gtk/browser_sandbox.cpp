// Whether WebKit's sandbox can run here: bubblewrap is tried once, in the background
// while the first window is being shown, so that the engine finds the answer waiting.
#include "platform/gtk/browser_sandbox.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vp {
namespace {

struct Probe {
    bool started = false;
    bool done = false;
    std::string why; // empty: the sandbox runs
    GPid pid = 0;
    int err = -1;
};
Probe g_probe;

// WebKit hands bubblewrap folders under these to bind where they exist; a path under
// something that is not a folder makes bubblewrap fail, and WebKit ends the program.
std::string WhyFolderCannotBeBound(const char* variable, const char* folder) {
    struct stat info;
    if (stat(folder, &info) == 0 ? S_ISDIR(info.st_mode) : errno == ENOENT)
        return {};
    std::string named = std::string(folder) + " (" + variable + ")";
    if (std::getenv(variable))
        return named + " is not a folder; make it one, or unset " + variable;
    return named + " is not a folder; make it one";
}

// WebKit writes the socket of its session bus proxy, and what it says of it, there.
std::string WhyRuntimeFolderCannotBeWritten() {
    std::string folder = std::string(g_get_user_runtime_dir()) + "/webkitgtk";
    std::string why;
    std::string probe = folder + "/space-XXXXXX";
    int fd = g_mkdir_with_parents(folder.c_str(), 0700) == 0 ? g_mkstemp(probe.data()) : -1;
    static const char page[4096] = {};
    if (fd < 0 || write(fd, page, sizeof page) != ssize_t(sizeof page))
        why = "cannot write in " + folder + " (" + std::strerror(errno) + "); make room there";
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
    }
    return why;
}

std::string WhyUserFoldersCannotBeUsed() {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", g_get_home_dir()},
        {"XDG_CONFIG_HOME", g_get_user_config_dir()},
        {"XDG_DATA_HOME", g_get_user_data_dir()},
        {"XDG_CACHE_HOME", g_get_user_cache_dir()},
        {"XDG_RUNTIME_DIR", g_get_user_runtime_dir()}};
    for (const auto& [variable, folder] : folders) {
        if (std::string why = WhyFolderCannotBeBound(variable, folder); !why.empty())
            return why;
    }
    return WhyRuntimeFolderCannotBeWritten();
}

} // namespace

void StartSandboxProbe() {
    if (g_probe.started)
        return;
    g_probe.started = true;
    if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"); off && *off) {
        g_probe.why =
            "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set (unset it to have the sandbox)";
        g_probe.done = true;
        return;
    }
    g_probe.why = WhyUserFoldersCannotBeUsed();
    if (!g_probe.why.empty()) {
        g_probe.done = true;
        return;
    }
    char* bwrap = g_find_program_in_path("bwrap");
    if (!bwrap) {
        g_probe.why = "bubblewrap (bwrap) is not installed (install bubblewrap and xdg-dbus-proxy)";
        g_probe.done = true;
        return;
    }
    // What WebKit will ask of bubblewrap: new namespaces of every kind.
    const char* argv[] = {bwrap,           "--ro-bind",         "/",    "/",
                          "--unshare-all", "--die-with-parent", "true", nullptr};
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
            &g_probe.pid, nullptr, nullptr, &g_probe.err, &error)) {
        g_probe.why = std::string("bubblewrap does not run: ") + error->message;
        g_probe.done = true;
        g_clear_error(&error);
    }
    g_free(bwrap);
}

const char* WhyNoSandbox() {
    StartSandboxProbe();
    if (g_probe.done)
        return g_probe.why.c_str();
    g_probe.done = true;
    std::string err;
    char buffer[512];
    for (ssize_t n; (n = read(g_probe.err, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            err.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(g_probe.err);
    int status = -1;
    while (waitpid(g_probe.pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(g_probe.pid);
    if (!g_spawn_check_wait_status(status, nullptr)) {
        while (!err.empty() && g_ascii_isspace(err.back()))
            err.pop_back();
        g_probe.why = "bubblewrap cannot make namespaces here (" + err +
                      "); allow unprivileged user namespaces (sysctl user.max_user_namespaces)";
    }
    return g_probe.why.c_str();
}

} // namespace vp
