// vpbench: the measuring half of bench/run. Everything it measures it sees from
// outside the program: the X screen (pixels after compositing), the demo platform's
// reports and request counters, and /proc.
//
//   vpbench paint-root --display D
//   vpbench wait-desktop --display D
//   vpbench round --kind veilpane|chromium --display D --port P --round N
//                 [--skin PNG] [--settle S] [--idle S] [--sign-in 0|1] -- COMMAND...
//   vpbench summary RESULTS
//   vpbench sweep --tag NAME=VALUE     (ends every process with that in its environment)
//
// A round prints "RESULT kind round key value" lines; summary turns a file of them
// into the table.
#include "desktop.h"
#include "procs.h"

#include "support/demo_platform.h"
#include "support/launcher_layout.h"
#include "support/x_session.h"

#include <X11/keysym.h>
#include <cairo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vpbench {
namespace {

using vptest::ColourDistance;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the bare desktop shows, as in the tests: an undrawn window is obvious on it.
constexpr uint32_t kRootColour = vptest::XSession::kRootColour;
// Colours whose ColourDistance is at most this count as equal.
constexpr int kTolerance = 12;
// Where the launcher's parts are, as the tests know them.
using vptest::kBrowserRect;
using vptest::kCloseRect;
using vptest::kGameTitle;
using vptest::kMinimizeRect;
using vptest::kNameField;

// Set by SIGINT or SIGTERM: the round stops and its processes are ended.
volatile sig_atomic_t g_stop = 0;

// Sleeps in slices of at most 10 ms, so that a stop signal soon becomes an exception. Unwinding
// then destroys the round's ProcessTree, which ends the measured program.
void Pause(double seconds) {
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(seconds));
    while (Clock::now() < until) {
        if (g_stop)
            throw std::runtime_error("interrupted");
        std::this_thread::sleep_for(std::min<Clock::duration>(10ms, until - Clock::now()));
    }
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The command line after the verb: named options, and the words that belong to none.
struct Args {
    std::map<std::string, std::string> options;
    std::vector<std::string> command;
    std::string Get(const std::string& key, const std::string& fallback = "") const {
        auto it = options.find(key);
        return it == options.end() ? fallback : it->second;
    }
};

Args ParseArgs(int argc, char** argv, int from) {
    Args args;
    for (int i = from; i < argc; ++i) {
        std::string a = argv[i];
        // Everything after "--" is taken as it stands, so the measured program's own options are
        // not read as ours. It replaces any loose words collected before.
        if (a == "--") {
            args.command.assign(argv + i + 1, argv + argc);
            break;
        }
        // An option takes the next word whatever it looks like: "--port 8080" stores
        // options["port"] = "8080". A last option without a value lands among the command words.
        if (a.rfind("--", 0) == 0 && i + 1 < argc)
            args.options[a.substr(2)] = argv[++i];
        else
            args.command.push_back(a);
    }
    return args;
}

// A place in the skin image and its colour. SkinDrawn uses the place as an offset from the
// window's corner, so the skin must be drawn there unscaled.
struct SkinSample {
    int x, y;
    uint32_t rgb;
};

// A few opaque skin pixels, away from the fore window's controls and unlike the
// root, black and white, so that only the drawn skin matches them.
std::vector<SkinSample> PickSkinSamples(const std::string& png) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    // Cairo returns a surface object even when loading fails; the status tells.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot read " + png);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // A pixel is a 32-bit word 0xAARRGGBB in native byte order. The stride is in bytes, so the row
    // is found before the cast.
    auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
    // True near the browser view or the window buttons, each with a margin, where something other
    // than the skin may be on top.
    auto covered = [&](int x, int y) {
        const vptest::Rect& b = kBrowserRect;
        bool browser =
            x > b.x - 12 && x < b.x + b.width + 12 && y > b.y - 12 && y < b.y + b.height + 12;
        bool buttons = x > kMinimizeRect.x - 14 && x < kCloseRect.x + kCloseRect.width + 35 &&
                       y > kCloseRect.y - 13 && y < kMinimizeRect.y + kMinimizeRect.height + 30;
        return browser || buttons;
    };
    std::vector<SkinSample> candidates;
    // Tries every ninth pixel. Starting 3 from the edge keeps the 5 by 5 square read below inside
    // the image.
    for (int y = 3; y < h - 3; y += 9)
        for (int x = 3; x < w - 3; x += 9) {
            if (covered(x, y))
                continue;
            bool ok = true;
            uint32_t centre = at(x, y) & 0xFFFFFF;
            // The whole square must be opaque and nearly of one colour, so that blending or
            // smoothing at an edge cannot change the sample.
            for (int dy = -2; dy <= 2 && ok; ++dy)
                for (int dx = -2; dx <= 2 && ok; ++dx) {
                    uint32_t p = at(x + dx, y + dy);
                    ok = (p >> 24) == 0xFF && ColourDistance(p & 0xFFFFFF, centre) < 6;
                }
            if (ok && ColourDistance(centre, kRootColour) > 60 && ColourDistance(centre, 0) > 40 &&
                ColourDistance(centre, 0xFFFFFF) > 40)
                candidates.push_back({x, y, centre});
        }
    cairo_surface_destroy(s);
    if (candidates.empty())
        throw std::runtime_error("no usable opaque pixel in " + png);
    // Candidates are in row order, so these lie near the top, the middle and the bottom. A single
    // candidate is simply used three times.
    return {candidates.front(), candidates[candidates.size() / 2], candidates.back()};
}

// One condition of a round, stamped the first time it holds.
struct Milestone {
    std::string key;
    // WaitFor stops calling this once it has returned true, so it may also store what it found at
    // that moment.
    std::function<bool()> holds;
    Clock::time_point at{};
    bool seen = false;
};

// One run of the measured program. Run starts it, waits for the login page, measures memory and
// idle load and, for veilpane, goes on to SignIn. Both wait through WaitFor, whose Refetch fills
// the members that the milestone conditions look at.
class Round {
public:
    // The port has no default, and stoi throws without one. Members are initialised in the order
    // of declaration, so m_port must stay before m_http. Skin samples are picked here, before the
    // clock starts.
    Round(const Args& args)
        : m_kind(args.Get("kind")), m_round(args.Get("round", "0")),
          m_port(std::stoi(args.Get("port"))), m_http(m_port, 2s), m_x(args.Get("display")),
          m_settle(std::stod(args.Get("settle", "2"))), m_idle(std::stod(args.Get("idle", "10"))),
          m_signIn(args.Get("sign-in", "1") == "1"), m_command(args.command) {
        if (m_kind == "veilpane")
            m_samples = PickSkinSamples(args.Get("skin"));
    }

    int Run();

private:
    // Summary splits these lines at blanks into exactly five fields, so neither kind, round nor
    // key may contain one. The flush keeps earlier figures if the round dies later.
    void Print(const std::string& key, double value) {
        std::printf("RESULT %s %s %s %.3f\n", m_kind.c_str(), m_round.c_str(), key.c_str(), value);
        std::fflush(stdout);
    }
    // Goes to stderr, to stay out of the results on stdout.
    void Note(const std::string& text) {
        std::fprintf(stderr, "vpbench: %s round %s: %s\n", m_kind.c_str(), m_round.c_str(),
                     text.c_str());
    }

    // Polls X and the server until every milestone has been seen (false on timeout).
    bool WaitFor(std::vector<Milestone*> milestones, double seconds);
    void Refetch();
    std::optional<WindowInfo> Client(const std::function<bool(const WindowInfo&)>& match);
    bool Drawn(const WindowInfo& w);
    bool SkinDrawn(const WindowInfo& w);
    bool HasReport(const std::string& type, const std::string& page, const std::string& key = "",
                   long wider_than = 0);
    // GET requests of the path in the last poll of /stats.
    long StatCount(const std::string& path);
    void Measure(const std::string& when, ProcessTree& tree);
    void MeasureIdle(ProcessTree& tree);
    bool SignIn(const WindowInfo& skin, ProcessTree& tree);

    std::string m_kind, m_round;
    int m_port;
    vptest::HttpClient m_http;
    vptest::XClient m_x;
    double m_settle, m_idle;
    bool m_signIn;
    std::vector<std::string> m_command;
    std::vector<SkinSample> m_samples;
    Clock::time_point m_start;
    // What the last poll saw.
    vptest::json::Value m_reports;
    vptest::json::Value m_stats;
    std::vector<WindowInfo> m_clients;
    std::vector<Clock::time_point> m_playRequests; // one per GET /play seen
    // Which sources Refetch reads. A source that is off keeps its last values, and polls get
    // quicker without it.
    bool m_wantHttp = false, m_wantX = false;
};

void Round::Refetch() {
    if (m_wantHttp) {
        m_reports = vptest::ReadReports(m_http);
        vptest::HttpResponse stats = m_http.Get("/stats");
        // An answer that fails or does not parse leaves the previous counts in place.
        if (auto counts = stats.status == 200 ? vptest::json::Parse(stats.body) : std::nullopt) {
            m_stats = *counts;
            Clock::time_point now = Clock::now();
            // Adds stamps until there are as many as the server has counted. If the count is 3 and
            // one is stored, two are added with the same time, so the poll interval limits the
            // precision.
            while (long(m_playRequests.size()) < StatCount("/play"))
                m_playRequests.push_back(now);
        }
    }
    if (m_wantX)
        m_clients = Clients(m_x);
}

// The milestones need not hold at the same time: each stays seen once it has held. Times are those
// of the poll that noticed the change, taken after the fetch and before the conditions read any
// pixels.
bool Round::WaitFor(std::vector<Milestone*> milestones, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    for (;;) {
        Refetch();
        Clock::time_point now = Clock::now();
        bool all = true;
        for (Milestone* m : milestones) {
            if (!m->seen && m->holds()) {
                m->seen = true;
                m->at = now;
            }
            all = all && m->seen;
        }
        if (all)
            return true;
        // Checked after a full poll, so the conditions are tried at least once, and every one that
        // is late gets named.
        if (now > deadline) {
            for (Milestone* m : milestones)
                if (!m->seen)
                    Note("timed out waiting for " + m->key);
            return false;
        }
        // Also the place where a stop signal breaks the wait, by an exception.
        Pause(0.001);
    }
}

std::optional<WindowInfo> Round::Client(const std::function<bool(const WindowInfo&)>& match) {
    // The first match in the window manager's order wins. The result is a copy, so it outlasts the
    // next Refetch.
    for (const WindowInfo& w : m_clients)
        if (match(w))
            return w;
    return std::nullopt;
}

// Anything but the root colour inside the window: something has been drawn there.
bool Round::Drawn(const WindowInfo& w) {
    // Windows under 20 pixels either way are not counted as showing anything.
    if (!w.viewable || w.width < 20 || w.height < 20)
        return false;
    // Nine points at the quarters: a window 800 wide is read at 200, 400 and 600 from its left
    // edge. One that differs from the root is enough, so the root must have been painted with
    // kRootColour beforehand.
    for (int gy = 1; gy <= 3; ++gy)
        for (int gx = 1; gx <= 3; ++gx) {
            int x = w.x + w.width * gx / 4, y = w.y + w.height * gy / 4;
            // A window may reach beyond the screen, where there is no pixel to read.
            if (x < 0 || y < 0 || x >= m_x.ScreenRect().width || y >= m_x.ScreenRect().height)
                continue;
            if (ColourDistance(m_x.Pixel(x, y), kRootColour) > kTolerance)
                return true;
        }
    return false;
}

bool Round::SkinDrawn(const WindowInfo& w) {
    if (!w.viewable)
        return false;
    // Every sample must match, unlike in Drawn, so a half-painted skin does not count. Without
    // samples this would be true at once; the constructor fills them for veilpane, the one kind
    // that gets here.
    for (const SkinSample& s : m_samples)
        if (ColourDistance(m_x.Pixel(w.x + s.x, w.y + s.y), s.rgb) > kTolerance)
            return false;
    return true;
}

bool Round::HasReport(const std::string& type, const std::string& page, const std::string& key,
                      long wider_than) {
    auto text = [](const vptest::json::Value& report, const char* member) {
        const vptest::json::Value* v = report.Find(member);
        return v ? v->Text() : "";
    };
    for (const vptest::json::Value& r : m_reports.Items()) {
        const vptest::json::Value* width = r.Find("innerWidth");
        // An empty key accepts any report. A missing width counts as 0 and so passes just the
        // default. The test is "at least", so to ask for wider than 540 the caller passes 541.
        if (text(r, "type") == type && text(r, "page") == page &&
            (key.empty() || text(r, "key") == key) &&
            (width && width->IsNumber() ? long(width->Number()) : 0) >= wider_than)
            return true;
    }
    return false;
}

long Round::StatCount(const std::string& path) {
    const vptest::json::Value* count = m_stats.Find(path);
    return count && count->IsNumber() ? long(count->Number()) : 0;
}

// The moment becomes part of each key: "login" gives pss_login_mib, which Summary looks up by that
// name. Sizes come in KiB and are printed in MiB.
void Round::Measure(const std::string& when, ProcessTree& tree) {
    ProcessTree::Memory memory = tree.MemoryNow();
    const auto& by_name = memory.pss_by_name;
    Print("pss_" + when + "_mib", memory.pss / 1024.0);
    Print("pss_anon_" + when + "_mib", memory.pss_anon / 1024.0);
    Print("uss_" + when + "_mib", memory.uss / 1024.0);
    Print("rss_" + when + "_mib", memory.rss / 1024.0);
    std::map<std::string, int> count;
    // Processes are listed again after the memory was read, so one that ended in between shows
    // memory with a count of 0.
    for (const ProcInfo& p : tree.Members())
        ++count[p.name];
    Print("procs_" + when, double(tree.Members().size()));
    for (const auto& [name, kib] : by_name) {
        Print("pss_" + when + "_by:" + name, kib / 1024.0);
        Print("count_" + when + "_by:" + name, count[name]);
    }
}

void Round::MeasureIdle(ProcessTree& tree) {
    // Both snapshots hold running totals, so the figures are differences over the pause.
    ProcessTree::Cpu before = tree.CpuNow();
    Pause(m_idle);
    ProcessTree::Cpu after = tree.CpuNow();
    // At 100 ticks a second a tick is 10 ms. With an idle time of 5 s the scale is 2, so 3 ticks
    // print as 60 ms per 10 s.
    double tick_ms = 1000.0 / double(sysconf(_SC_CLK_TCK));
    double scale = 10.0 / m_idle; // figures are per 10 s
    Print("idle_cpu_ms", double(after.ticks - before.ticks) * tick_ms * scale);
    Print("idle_runtime_ms", double(after.runtime_ns - before.runtime_ns) / 1e6 * scale);
    // Context switches stand in for wake-ups: a thread that sleeps and wakes is switched out once
    // each time.
    Print("idle_main_wakeups", double(after.main_switches - before.main_switches) * scale);
    Print("idle_all_wakeups", double(after.switches - before.switches) * scale);
    Print("threads", double(after.threads));
    for (const auto& [who, now] : after.by_thread) {
        // A thread name that first appeared during the pause starts from zero. A total that shrank
        // because threads ended is not printed.
        auto then = before.by_thread.count(who) ? before.by_thread[who]
                                                : std::pair<long long, long long>{0, 0};
        if (now.first > then.first)
            Print("idle_wakeups_by:" + who, double(now.first - then.first) * scale);
        if (now.second > then.second)
            Print("idle_ms_by:" + who, double(now.second - then.second) / 1e6 * scale);
    }
}

// Types the account data, waits until the page has it, and starts the clock at the Return key.
// Works on the skin window found by Run and needs its position to be unchanged since then.
bool Round::SignIn(const WindowInfo& skin, ProcessTree& tree) {
    // Focus the account field with a click, as a player would, then type.
    m_x.Click(skin.x + kBrowserRect.x + kNameField.x, skin.y + kBrowserRect.y + kNameField.y);
    Pause(0.15);
    Type(m_x, "bench");
    m_x.Key(XK_Tab);
    Type(m_x, "secret");
    m_wantHttp = true;
    // This wait depends on page reports alone, so the window list is not fetched.
    m_wantX = false;
    // The "t" is the last letter typed and occurs nowhere earlier, so its report means that the
    // keys before it have arrived too.
    Milestone typed{"typing_delivered",
                    [&] { return HasReport("keyup", "/client_login.html", "t"); }};
    if (!WaitFor({&typed}, 10))
        return false;
    // Typing may queue work (autofill, repaint); let it settle before timing the hand-off.
    Pause(0.5);

    // The conditions below find the window by title on each poll, because it does not exist yet
    // and may still move.
    Milestone mapped{"game_window_mapped", [&] {
                         auto w = Client([](const WindowInfo& c) { return c.title == kGameTitle; });
                         return w && w->viewable;
                     }};
    Milestone visible{"game_window_visible", [&] {
                          auto w =
                              Client([](const WindowInfo& c) { return c.title == kGameTitle; });
                          return w && Drawn(*w);
                      }};
    // The play page is near black but for its player in the middle, a few orbs and
    // stars; the empty view before it is white.
    Milestone painted{
        "game_page_painted", [&] {
            auto w = Client([](const WindowInfo& c) { return c.title == kGameTitle; });
            if (!w || !w->viewable)
                return false;
            // Three points away from the middle, of which two must be dark, so one may fall on an
            // orb or a star. In a window of 1000 by 500 the first point is at 100, 150.
            int dark = 0;
            for (auto [fx, fy] : {std::pair{0.1, 0.3}, {0.9, 0.7}, {0.3, 0.8}})
                dark +=
                    ColourDistance(m_x.Pixel(w->x + int(w->width * fx), w->y + int(w->height * fy)),
                                   0) < 0x30;
            return dark >= 2;
        }};
    // The launcher's own 540-pixel view may load the game address too; the game
    // window's page is the wide one.
    Milestone loaded{"game_page_load",
                     [&] { return HasReport("load", "/play", "", kBrowserRect.width + 1); }};
    // Switched on before the key press, so that the first poll after it already lists the windows.
    m_wantX = true;
    FakeKey(m_x, XK_Return, true);
    // FakeKey returns once the server has handled the press, so the time starts there; the release
    // comes after the stamp and does not delay it.
    Clock::time_point go = Clock::now();
    Print("sign_in_monotonic_s", std::chrono::duration<double>(go.time_since_epoch()).count());
    FakeKey(m_x, XK_Return, false);
    m_playRequests.clear();
    bool ok = WaitFor({&mapped, &visible, &painted, &loaded}, 20);
    // Milestones that were reached are printed even if another timed out.
    for (Milestone* m : {&mapped, &visible, &painted, &loaded})
        if (m->seen)
            Print("nav_to_" + m->key + "_ms", Ms(m->at - go));
    if (!ok)
        return false;
    if (!m_playRequests.empty()) {
        Print("nav_to_first_play_request_ms", Ms(m_playRequests.front() - go));
        Clock::time_point last = m_playRequests.front();
        // Takes the last request made no later than the page's load. With requests at 100, 250 and
        // 900 ms and the load at 600, that is the one at 250.
        for (Clock::time_point t : m_playRequests)
            if (t <= loaded.at)
                last = t;
        Print("nav_to_game_page_requested_ms", Ms(last - go));
        Print("play_requests", double(m_playRequests.size()));
    }
    m_wantX = m_wantHttp = false;
    // Lets the game page settle as the login page did, so the two memory figures are comparable.
    Pause(m_settle);
    Measure("game", tree);
    return true;
}

// Returns the exit status: 0 when all steps were measured, 1 when a wait timed out, the program
// ended early or the sign-in failed.
int Round::Run() {
    // Removes reports left by an earlier round; an old "load" would otherwise satisfy the
    // milestones at once.
    vptest::HttpRequest(m_port, "POST", "/reports/clear");
    bool veilpane = m_kind == "veilpane";
    std::vector<std::string> env;
    // Taken before the tree is built, so fork and exec are part of every start-up figure.
    m_start = Clock::now();
    // For lining up with traces taken with the monotonic clock (perf record -k monotonic).
    Print("start_monotonic_s", std::chrono::duration<double>(m_start.time_since_epoch()).count());
    // Lives on the stack, so each early return and each exception ends the program through the
    // destructor.
    ProcessTree tree(m_command, env);

    // Picks the program's main window. For chromium the width leaves out small helper windows.
    auto mine = [veilpane](const WindowInfo& c) {
        return veilpane ? c.title == "Orlandel" && c.cls == "Veilpane"
                        : c.cls == "Chromium" && c.width > 100;
    };
    Milestone mapped{"window_mapped", [&] {
                         auto w = Client(mine);
                         return w && w->viewable;
                     }};
    WindowInfo skin;
    Milestone visible{"window_visible", [&] {
                          auto w = Client(mine);
                          if (!w)
                              return false;
                          bool drawn = veilpane ? SkinDrawn(*w) : Drawn(*w);
                          // Keeps the window as it was when first seen drawn; its id is printed
                          // below and its position guides SignIn's click.
                          if (drawn)
                              skin = *w;
                          return drawn;
                      }};
    Milestone requested{"login_page_requested",
                        [&] { return StatCount("/client_login.html") > 0; }};
    Milestone loaded{"login_page_load", [&] { return HasReport("load", "/client_login.html"); }};
    m_wantHttp = m_wantX = true;
    bool ok = WaitFor({&mapped, &visible, &requested, &loaded}, 60);
    for (Milestone* m : {&mapped, &visible, &requested, &loaded})
        if (m->seen)
            Print(m->key + "_ms", Ms(m->at - m_start));
    if (visible.seen)
        Print("window_id", double(skin.id));
    // The started process itself must still run. One that hands over to a child and exits counts
    // as having ended, even if the child shows the page.
    if (!ok || !tree.LeaderAlive()) {
        Note(tree.LeaderAlive() ? "gave up" : "the program exited early");
        return 1;
    }
    m_wantHttp = m_wantX = false;

    // Lets start-up work die down first, or it would show in the memory and idle figures.
    Pause(m_settle);
    Measure("login", tree);
    MeasureIdle(tree);
    // Chromium rounds stop after the login page, so figures with "game" or "nav_to" in the key
    // exist for veilpane alone.
    if (veilpane && m_signIn && !SignIn(skin, tree)) {
        Note("signing in did not open the game");
        return 1;
    }
    // The destructor calls Stop again, which then normally finds no members left.
    tree.Stop();
    return 0;
}

// ---- summary ------------------------------------------------------------------

struct Row {
    // Must equal the key that Print wrote, including the prefix and suffix added there; a key
    // without any results leaves its row out.
    const char* key;
    const char* label;
};

// The table's rows, in order; a row shows only the kinds that have it.
constexpr Row kRows[] = {
    {"window_mapped_ms", "exec -> first window mapped [ms]"},
    {"window_visible_ms", "exec -> window visible (skin / first drawn) [ms]"},
    {"login_page_requested_ms", "exec -> login page requested [ms]"},
    {"login_page_load_ms", "exec -> login page load report [ms]"},
    {"pss_login_mib", "PSS, login page idle [MiB]"},
    {"pss_anon_login_mib", "  of which anonymous (PSS_Anon) [MiB]"},
    {"uss_login_mib", "  USS, private to the tree's processes [MiB]"},
    {"rss_login_mib", "  RSS, summed [MiB]"},
    {"procs_login", "processes"},
    {"idle_cpu_ms", "idle CPU per 10 s, utime+stime [ms]"},
    {"idle_runtime_ms", "idle CPU per 10 s, schedstat [ms]"},
    {"idle_main_wakeups", "idle main-thread wake-ups per 10 s"},
    {"idle_all_wakeups", "idle wake-ups, all threads, per 10 s"},
    {"threads", "threads"},
    {"nav_to_first_play_request_ms", "sign-in -> first GET /play (launcher view) [ms]"},
    {"nav_to_game_page_requested_ms", "sign-in -> game window's GET /play [ms]"},
    {"play_requests", "GET /play requests per sign-in"},
    {"nav_to_game_window_mapped_ms", "sign-in -> game window mapped [ms]"},
    {"nav_to_game_window_visible_ms", "sign-in -> game window visible [ms] (pause 1000)"},
    {"nav_to_game_page_painted_ms", "sign-in -> game page painted [ms] (pause 1000)"},
    {"nav_to_game_page_load_ms", "sign-in -> game page load report [ms] (pause 1000)"},
    {"pss_game_mib", "PSS, game window open [MiB]"},
    {"pss_anon_game_mib", "  of which anonymous (PSS_Anon) [MiB]"},
    {"uss_game_mib", "  USS, private to the tree's processes [MiB]"},
    {"procs_game", "processes, game window open"},
};

// Takes a copy because it sorts. The list must not be empty. {4, 1, 3} gives 3 and {1, 2, 3, 4}
// gives 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Fmt(double v) {
    char buffer[32];
    // Whole numbers and values from 100 up get no decimals: 5 prints "5", 123.4 prints "123",
    // 12.34 prints "12.3".
    if (std::fabs(v) >= 100 || v == std::floor(v))
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

int Summary(const std::string& path) {
    // values[key][kind] = one per round
    std::map<std::string, std::map<std::string, std::vector<double>>> values;
    std::ifstream in(path);
    std::string line;
    // Round names seen, veilpane's at 0 and those of any other kind at 1.
    std::set<std::string> rounds[2];
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag, kind, round, key;
        double value;
        // Lines that do not split into these five fields, or carry another tag, are passed over,
        // so other output may be mixed in.
        if (!(fields >> tag >> kind >> round >> key >> value) || tag != "RESULT")
            continue;
        values[key][kind].push_back(value);
        // Figures under round "0" enter the tables but do not count as a round.
        if (round != "0")
            rounds[kind == "veilpane" ? 0 : 1].insert(round);
    }
    auto stats = [&](const std::string& key, const std::string& kind) -> std::string {
        // Indexing adds an empty list for a kind without figures, so having an entry in the map
        // does not prove that there are any.
        auto& v = values[key][kind];
        if (v.empty())
            return "-";
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return Fmt(*lo) + " / " + Fmt(Median(v)) + " / " + Fmt(*hi);
    };
    auto median = [&](const std::string& key, const std::string& kind) {
        auto& v = values[key][kind];
        // NaN marks a missing figure. It carries through the divisions below, so a ratio with a
        // missing side is missing too.
        return v.empty() ? NAN : Median(v);
    };
    std::printf("Rounds: %zu Veilpane, %zu chromium --app. Cells: min / median / max.\n\n",
                rounds[0].size(), rounds[1].size());
    std::printf("%-52s | %-24s | %-24s | %s\n", "figure", "Veilpane", "chromium --app",
                "V/C (medians)");
    std::printf("%s\n", std::string(52 + 3 + 24 + 3 + 24 + 3 + 13, '-').c_str());
    for (const Row& row : kRows) {
        if (!values.count(row.key))
            continue;
        double v = median(row.key, "veilpane"), c = median(row.key, "chromium");
        // Stays empty when a side is missing or chromium's median is 0. Otherwise it is rewritten
        // with two decimals: 120 against 400 shows "0.30".
        std::string ratio = std::isnan(v) || std::isnan(c) || c == 0 ? "" : Fmt(v / c) + "";
        if (!ratio.empty()) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.2f", v / c);
            ratio = buffer;
        }
        std::printf("%-52s | %-24s | %-24s | %s\n", row.label, stats(row.key, "veilpane").c_str(),
                    stats(row.key, "chromium").c_str(), ratio.c_str());
    }
    // No round prints these keys; they appear when the results file has RESULT lines for them
    // under the kind "veilpane".
    for (const char* key : {"exe_bytes", "exe_stripped_bytes"})
        if (values.count(key))
            std::printf("%-52s | %-24.0f |\n",
                        std::string(key) == "exe_bytes" ? "build/veilpane [bytes]"
                                                        : "build/veilpane stripped [bytes]",
                        median(key, "veilpane"));

    // PSS by process, medians.
    for (const char* when : {"login", "game"}) {
        std::string prefix = std::string("pss_") + when + "_by:";
        bool header = false;
        for (const char* kind : {"veilpane", "chromium"})
            for (auto& [key, kinds] : values) {
                if (key.rfind(prefix, 0) != 0 || !kinds.count(kind))
                    continue;
                // Printed with the first matching entry, so a moment without figures gets no
                // heading.
                if (!header) {
                    std::printf("\nPSS by process (%s), median of rounds where present [MiB]:\n",
                                std::string(when) == "login" ? "login page idle" : "game open");
                    header = true;
                }
                std::string name = key.substr(prefix.size());
                // This can add a count_ entry to the map being walked. Iterators of std::map
                // survive that, and the new key does not start with the prefix.
                auto& counts = values["count_" + std::string(when) + "_by:" + name][kind];
                // With a median count of 3, "chromium:renderer" is shown as "chromium:renderer
                // (x3)".
                if (!counts.empty() && Median(counts) > 1)
                    name += " (x" + Fmt(Median(counts)) + ")";
                std::printf("  %-9s %-44s %8.1f\n", kind, name.c_str(), Median(kinds[kind]));
            }
    }

    // Idle wake-ups by thread: what keeps waking, medians over the rounds.
    std::printf("\nIdle wake-ups / CPU ms per 10 s by process/thread (medians, top 8 each):\n");
    for (const char* kind : {"veilpane", "chromium"}) {
        std::vector<std::pair<double, std::string>> top;
        size_t rounds_of_kind = rounds[std::string(kind) == "veilpane" ? 0 : 1].size();
        for (auto& [key, kinds] : values) {
            if (key.rfind("idle_wakeups_by:", 0) != 0 || !kinds.count(kind))
                continue;
            std::vector<double> v = kinds[kind];
            // A round prints nothing for a thread that did not wake, so the gaps are filled with
            // zeros: 10 and 4 over five rounds become {10, 4, 0, 0, 0}, median 0. The max keeps
            // figures that exceed the number of counted rounds.
            v.resize(std::max(v.size(), rounds_of_kind), 0.0); // rounds where it slept
            top.push_back({Median(v), key.substr(16)});
        }
        // Sorting from the back puts the largest first; equal figures are ordered by name.
        std::sort(top.rbegin(), top.rend());
        if (top.size() > 8)
            top.resize(8);
        for (auto& [wakeups, who] : top) {
            std::vector<double> ms = values["idle_ms_by:" + who][kind];
            ms.resize(std::max(ms.size(), rounds_of_kind), 0.0);
            std::printf("  %-9s %-44s %8.0f %8.1f\n", kind, who.c_str(), wakeups, Median(ms));
        }
    }

    // A target is met when the value is at or below the limit.
    struct Goal {
        const char* what;
        double value, limit;
        const char* unit;
    };
    double chromium_loaded = median("login_page_load_ms", "chromium");
    Goal goals[] = {
        {"skin visible / chromium's page loaded",
         median("window_visible_ms", "veilpane") / chromium_loaded, 0.2, "x"},
        {"login page loaded / chromium's",
         median("login_page_load_ms", "veilpane") / chromium_loaded, 0.8, "x"},
        {"PSS with login page / chromium's",
         median("pss_login_mib", "veilpane") / median("pss_login_mib", "chromium"), 0.6, "x"},
        {"idle CPU / chromium's",
         median("idle_cpu_ms", "veilpane") / median("idle_cpu_ms", "chromium"), 0.5, "x"},
        {"sign-in -> game window visible", median("nav_to_game_window_visible_ms", "veilpane"),
         1100, "ms"},
    };
    std::printf("\nGoals (medians):\n");
    for (const Goal& g : goals) {
        // NaN must be tested first: comparing it with the limit is false, which would print
        // "MISSED" for a figure that was not measured.
        const char* verdict = std::isnan(g.value) ? "n/a" : g.value <= g.limit ? "met" : "MISSED";
        std::printf("  %-44s %9.3f %-2s (goal <= %g)  %s\n", g.what, g.value, g.unit, g.limit,
                    verdict);
    }
    // Missed goals show in the text alone and do not change the exit status.
    return 0;
}

int Sweep(const Args& args) {
    return EndPidsWithEnv(args.Get("tag"));
}

// Has to run before a round, because Drawn recognises an empty window by this colour.
int PaintRoot(const Args& args) {
    vptest::XClient x(args.Get("display"));
    FillRoot(x, kRootColour);
    return 0;
}

int WaitDesktop(const Args& args) {
    vptest::XClient x(args.Get("display"));
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        // Both are needed: the window list comes from the window manager, and the pixels are
        // judged after compositing.
        if (x.HasWindowManager() && x.HasCompositor())
            return 0;
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "vpbench: no window manager and compositor on %s\n",
                 args.Get("display").c_str());
    return 1;
}

} // namespace
} // namespace vpbench

int main(int argc, char** argv) {
    // Exit status 2 means a wrong call; 1 means that a command ran and failed.
    if (argc < 2) {
        std::fprintf(stderr, "usage: vpbench paint-root|wait-desktop|round|summary ...\n");
        return 2;
    }
    std::string verb = argv[1];
    try {
        vpbench::Args args = vpbench::ParseArgs(argc, argv, 2);
        if (verb == "paint-root")
            return vpbench::PaintRoot(args);
        if (verb == "wait-desktop")
            return vpbench::WaitDesktop(args);
        if (verb == "sweep")
            return vpbench::Sweep(args);
        if (verb == "summary")
            return vpbench::Summary(args.command.empty() ? "" : args.command[0]);
        if (verb == "round") {
            // Orphans of the measured program come to us, so they stay in its tree.
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            struct sigaction stop {};
            // The handler just sets the flag. Pause turns it into an exception, so the processes
            // are ended by normal unwinding and not inside a signal handler.
            stop.sa_handler = [](int) { vpbench::g_stop = 1; };
            sigaction(SIGINT, &stop, nullptr);
            sigaction(SIGTERM, &stop, nullptr);
            vpbench::Round round(args);
            return round.Run();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vpbench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "vpbench: unknown command %s\n", verb.c_str());
    return 2;
}
