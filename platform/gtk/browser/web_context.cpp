// The web context all browser controls share: persistent cookies (a broken cookie
// file set aside), sandboxed web processes with bounded memory, no downloads, and no
// web process left behind when the program ends.
#include "platform/gtk/browser/web_context.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vp {
namespace {

constexpr int kMaxLaunchesPerMinute = 4;
// A shop often opens once an asynchronous call the click started has answered.
constexpr gint64 kWindowAfterGestureUs = 5 * G_USEC_PER_SEC;
constexpr guint64 kMinKillThreshold = guint64(1) << 30;
constexpr guint64 kFastestPageGrowthPerSecond = guint64(1) << 30;

browser::Host g_host;

// ---------------------------------------------------------------------------
// The default browser, for new windows and downloads.

guint64 g_gestures = 0;
// No address leaves before the player's first click or key.
guint64 g_gestureOfLastLaunch = 0;
gint64 g_timeOfLastGesture = 0;
std::deque<gint64> g_launches;
int g_droppedInBurst = 0;

bool MayLaunch(bool userGesture) {
    gint64 now = g_get_monotonic_time();
    while (!g_launches.empty() && now - g_launches.front() > G_USEC_PER_SEC * 60)
        g_launches.pop_front();
    return userGesture && g_gestureOfLastLaunch != g_gestures &&
           int(g_launches.size()) < kMaxLaunchesPerMinute;
}

// program: what the desktop opens uri with, as the player would name it.
void Launch(const char* uri, const char* program = "the default browser") {
    g_gestureOfLastLaunch = g_gestures;
    g_launches.push_back(g_get_monotonic_time());
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::fprintf(stderr, "veilpane: could not open %.200s in %s: %s\n", uri, program,
                     error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

// One line for a burst: until the player clicks or types again.
void Dropped(const char* what, const char* uri) {
    if (g_droppedInBurst++ == 0)
        std::fprintf(stderr,
                     "veilpane: ignored %s %.200s: a page may open one new window or address in "
                     "the default browser per click or key of yours, and %d a minute (more "
                     "are ignored quietly until your next click or key)\n",
                     what, uri, kMaxLaunchesPerMinute);
}

// ---------------------------------------------------------------------------
// Downloads: never written anywhere.

gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
    webkit_download_cancel(download);
    RefuseDownload(webkit_uri_request_get_uri(webkit_download_get_request(download)));
}

// ---------------------------------------------------------------------------
// Cookies.

// Whether the cookie file is an SQLite database (or empty, as a new one is). Opened
// without blocking and checked before reading: a named pipe would hold the start.
bool IsCookieDatabase(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat info;
    char header[16] = {};
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ssize_t got = regular ? read(fd, header, sizeof header) : -1;
    close(fd);
    return got == 0 || (got == 16 && std::memcmp(header, "SQLite format 3", 16) == 0);
}

// A cookie file that is not an SQLite database keeps every later sign-in from being
// kept; it goes aside (with its journal files) so that a fresh one is made.
void SetAsideBrokenCookieFile(const std::string& path) {
    if (IsCookieDatabase(path))
        return;
    GDateTime* now = g_date_time_new_now_local();
    char* stamp = g_date_time_format(now, "%Y%m%d-%H%M%S");
    g_date_time_unref(now);
    std::string aside = path + ".corrupt-" + stamp;
    g_free(stamp);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        std::fprintf(stderr,
                     "veilpane: the cookie file %s is damaged and cannot be moved aside (%s); "
                     "sign-ins will not be kept. Remove it and start again.\n",
                     path.c_str(), std::strerror(errno));
        return;
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    std::fprintf(stderr,
                 "veilpane: the cookie file %s was damaged; it was kept as %s and a new one is "
                 "used (sign in again)\n",
                 path.c_str(), aside.c_str());
}

// ---------------------------------------------------------------------------
// Memory.

guint64 ReadNumber(const std::string& path) {
    std::ifstream in(path);
    guint64 value = 0;
    return in >> value ? value : 0;
}

// The memory this program may use: the machine's, or less where its control group
// (a container, a systemd slice) allows less.
guint64 AvailableMemory() {
    guint64 memory = guint64(sysconf(_SC_PHYS_PAGES)) * guint64(sysconf(_SC_PAGE_SIZE));
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        // id:controllers:path
        size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string base, file;
        if (controllers.empty()) {
            base = "/sys/fs/cgroup";
            file = "memory.max";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            base = "/sys/fs/cgroup/memory";
            file = "memory.limit_in_bytes";
        } else {
            continue;
        }
        // A limit anywhere up the tree applies.
        for (;;) {
            if (guint64 limit = ReadNumber(base + path + "/" + file))
                memory = std::min(memory, limit);
            if (path.empty() || path == "/")
                break;
            path = path.substr(0, path.rfind('/'));
        }
    }
    return memory;
}

WebKitMemoryPressureSettings* MemoryBound() {
    // Half of what there is, so a page never takes the whole machine; never so little
    // that a big game cannot run.
    guint64 available = AvailableMemory();
    guint64 bound = std::max(available / 2, kMinKillThreshold);
    // WebKit measures a web process by walking its memory map (/proc/self/smaps): 15 ms
    // on the sign-in page, more as a game grows; measuring every second was most of
    // the program's idle CPU. It measures often enough that a page's script, which can
    // take about 1 GB a second, cannot fill the room above the bound in between; not
    // below a second (WebKit reuses a measure that long), not above WebKit's own 30 s.
    double room = double(available > bound ? available - bound : 0);
    double interval = std::clamp(room / double(kFastestPageGrowthPerSecond), 1.0, 30.0);
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, guint(bound >> 20));
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(settings, interval);
    return settings;
}

// ---------------------------------------------------------------------------
// Web processes at the end.

// A process's file under /proc: empty when it has gone, even in the middle of the read
// (where a stream would throw).
std::string ProcessFile(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return {};
    std::string text(contents, length);
    g_free(contents);
    return text;
}

// Processes started by this one, at any depth (a sandboxed web process runs under
// bubblewrap).
std::vector<pid_t> Descendants() {
    std::vector<std::pair<pid_t, pid_t>> parents;
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc)
        return {};
    while (const char* name = g_dir_read_name(proc)) {
        if (!g_ascii_isdigit(name[0]))
            continue;
        std::string text = ProcessFile(std::string("/proc/") + name + "/stat");
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent)
            parents.emplace_back(pid_t(std::atol(name)), parent);
    }
    g_dir_close(proc);
    std::vector<pid_t> found{getpid()};
    for (size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

std::string ProgramOf(pid_t pid) {
    std::string command = ProcessFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::string program = command.substr(0, command.find('\0'));
    return program.substr(program.rfind('/') + 1);
}

// A web process that is stopped or busy never notices that the program has gone:
// it is ended. The network process is woken, and ends by itself once it has written
// what it holds (the cookies).
void EndWebProcesses() {
    for (pid_t pid : Descendants()) {
        std::string program = ProgramOf(pid);
        if (program == "WebKitWebProcess")
            kill(pid, SIGKILL);
        else if (program == "WebKitNetworkProcess")
            kill(pid, SIGCONT);
    }
}

// Why the data folder (made when missing) cannot keep what pages store: not a folder,
// read-only, or full, where WebKit would drop every write without a word.
std::string WhyDataCannotBeKept(const std::string& folder) {
    std::string probe = folder + "/space-XXXXXX";
    int fd = g_mkdir_with_parents(folder.c_str(), 0700) == 0 ? g_mkstemp(probe.data()) : -1;
    static const char page[4096] = {};
    std::string why;
    if (fd < 0 || write(fd, page, sizeof page) != ssize_t(sizeof page))
        why = std::strerror(errno);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
    }
    return why;
}

// Without a usable data folder pages run on with data kept in memory: sign-ins last
// until the program ends.
WebKitWebsiteDataManager* MakeDataManager(const std::string& data, const std::string& cache) {
    if (std::string why = WhyDataCannotBeKept(data); !why.empty()) {
        std::fprintf(stderr,
                     "veilpane: cannot keep browser data in %s (%s); sign-ins are forgotten "
                     "when Veilpane closes. Make that folder writable, or free some space.\n",
                     data.c_str(), why.c_str());
        return WEBKIT_WEBSITE_DATA_MANAGER(
            g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "is-ephemeral", TRUE, nullptr));
    }
    std::string cookies = data + "/cookies.sqlite";
    SetAsideBrokenCookieFile(cookies);
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr));
    // A data directory alone keeps no cookies between runs.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

WebKitWebContext* MakeContext() {
    WebKitWebsiteDataManager* manager =
        MakeDataManager(std::string(g_get_user_data_dir()) + "/veilpane",
                        std::string(g_get_user_cache_dir()) + "/veilpane");
    WebKitMemoryPressureSettings* memory = MemoryBound();
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    g_object_unref(manager);

    std::string why = g_host.whyNoSandbox();
    if (why.empty())
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    else
        std::fprintf(stderr, "veilpane: pages run without the sandbox: %s\n", why.c_str());

    g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);

    std::atexit(EndWebProcesses);
    return context;
}

} // namespace

void SetHost(const browser::Host& host) {
    g_host = host;
}

const browser::Host& ProgramHost() {
    return g_host;
}

void ApplyPageSettings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
}

WebKitWebContext* SharedWebContext() {
    static WebKitWebContext* context = MakeContext();
    return context;
}

bool IsWebAddress(const char* uri) {
    return uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"));
}

void NoteUserGesture() {
    ++g_gestures;
    g_timeOfLastGesture = g_get_monotonic_time();
    g_droppedInBurst = 0;
}

guint64 UserGestures() {
    return g_gestures;
}

void OpenInDefaultBrowser(const char* uri, bool userGesture) {
    if (!IsWebAddress(uri))
        return;
    if (MayLaunch(userGesture))
        Launch(uri);
    else
        Dropped("the new window", uri);
}

void OpenInMailProgram(const char* uri, bool userGesture) {
    if (!MayLaunch(userGesture)) {
        Dropped("the mail address", uri);
        return;
    }
    std::fprintf(stderr, "veilpane: handing %.200s to the desktop's mail program\n", uri);
    Launch(uri, "the desktop's mail program (set one up for mailto: addresses)");
}

bool MayOpenWindow(bool userGesture, const char* uri) {
    bool recent =
        g_gestures > 0 && g_get_monotonic_time() - g_timeOfLastGesture <= kWindowAfterGestureUs;
    if (MayLaunch(userGesture || recent)) {
        g_gestureOfLastLaunch = g_gestures;
        g_launches.push_back(g_get_monotonic_time());
        return true;
    }
    Dropped("the new window", uri);
    return false;
}

void RefuseDownload(const char* uri) {
    if (!uri)
        uri = "";
    // A download carries no gesture of its own: the player's last one counts.
    if (IsWebAddress(uri) && MayLaunch(true)) {
        std::fprintf(stderr,
                     "veilpane: not saving the download %.200s; opening it in the default "
                     "browser instead\n",
                     uri);
        Launch(uri);
    } else if (IsWebAddress(uri)) {
        Dropped("the download", uri);
    } else if (g_droppedInBurst++ == 0) {
        std::fprintf(stderr, "veilpane: not saving a download a page made (%.60s)\n", uri);
    }
}

} // namespace vp
