#include "faults/launcher_run.h"

#include "support/skin.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace vptest::faults {
namespace {

struct Started {
    pid_t pid;
    unsigned long long ticks;
};

std::optional<Started> StartOf(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Field 22 of stat is the start time; the text after ')' begins at field 3.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return std::nullopt;
    return Started{pid, ticks};
}

bool IsWebProcess(pid_t pid) {
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::string program = cmdline.substr(0, cmdline.find('\0'));
    return program.size() >= 16 &&
           program.compare(program.size() - 16, 16, "WebKitWebProcess") == 0;
}

// Children of this test process that are still alive (zombies are waited for by their owners).
std::vector<pid_t> LiveChildrenOfTest() {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = ReadFile(entry.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = '?';
        pid_t parent = 0;
        if (fields >> state >> parent && parent == getpid() && state != 'Z' && state != 'X')
            found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

// The window the pointer is in and its ancestors up to the root's child, as the
// server routes a press there (input shapes included).
std::vector<Window> PointerWindows(Display* display) {
    std::vector<Window> chain;
    Window w = DefaultRootWindow(display), root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    while (XQueryPointer(display, w, &root, &child, &rx, &ry, &wx, &wy, &mask) && child) {
        chain.push_back(child);
        w = child;
    }
    return chain;
}

} // namespace

Point LauncherRun::DragHandle() {
    auto points = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
    if (points.empty())
        return {300, 300};
    return {points[points.size() / 2].x, points[points.size() / 2].y};
}

std::string BuildDefaultLoginUrl() {
    return FAULTS_DEFAULT_LOGIN_URL;
}

int BuildDefaultPort() {
    std::smatch match;
    std::string url = BuildDefaultLoginUrl();
    if (std::regex_search(url, match, std::regex(R"(^https?://[^/:]+:(\d+))")))
        return std::stoi(match[1]);
    return url.rfind("https:", 0) == 0 ? 443 : 80;
}

std::vector<pid_t> WebProcesses(const std::vector<pid_t>& pids) {
    std::vector<Started> found;
    for (pid_t pid : pids) {
        if (!IsWebProcess(pid))
            continue;
        if (auto started = StartOf(pid))
            found.push_back(*started);
    }
    std::sort(found.begin(), found.end(), [](const Started& a, const Started& b) {
        return a.ticks != b.ticks ? a.ticks > b.ticks : a.pid > b.pid;
    });
    std::vector<pid_t> result;
    for (const Started& s : found)
        result.push_back(s.pid);
    return result;
}

std::optional<Point> FindRetryButton(const Picture& screen, Point origin, int width, int height) {
    constexpr uint32_t kBackground = 0x0f0c1a, kButton = 0x3d2f5e, kButtonHovered = 0x4d3b74;
    auto at = [&](int x, int y) -> uint32_t {
        x += origin.x, y += origin.y;
        return x >= 0 && y >= 0 && x < screen.width && y < screen.height ? screen.At(x, y) : 0;
    };
    for (Point corner :
         {Point{6, 6}, Point{width - 7, 6}, Point{6, height - 7}, Point{width - 7, height - 7}}) {
        if (ColourDistance(at(corner.x, corner.y), kBackground) > 10)
            return std::nullopt;
    }
    // Down the button's left part, clear of its label.
    int x = width / 2 - 58, run = 0;
    for (int y = 0; y <= height; ++y) {
        uint32_t c = y < height ? at(x, y) : 0;
        if (ColourDistance(c, kButton) <= 10 || ColourDistance(c, kButtonHovered) <= 10) {
            ++run;
            continue;
        }
        if (run >= 12)
            return Point{origin.x + width / 2, origin.y + y - 1 - run / 2};
        run = 0;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

namespace {

// The demo platform's count of fetches of a path on the default port; nothing when
// no demo platform answers there.
std::optional<int> DefaultPortCount(const std::string& path) {
    HttpResponse r = HttpRequest(BuildDefaultPort(), "GET", "/stats");
    auto stats = r.status == 200 ? json::Parse(r.body) : std::nullopt;
    if (!stats || !stats->IsObject())
        return std::nullopt;
    const json::Value* count = stats->Find(path);
    return count && count->IsNumber() ? int(count->Number()) : 0;
}

} // namespace

DefaultPlatform::DefaultPlatform() {
    std::filesystem::path lockPath =
        std::filesystem::temp_directory_path() /
        ("veilpane-default-port-" + std::to_string(BuildDefaultPort()) + ".lock");
    m_lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Other fault tests hold the port for a few seconds each; wait for them.
    bool locked =
        m_lock >= 0 && WaitUntil([&] { return flock(m_lock, LOCK_EX | LOCK_NB) == 0; }, 60s, 100ms);
    if (!locked) {
        m_whyNot = "the lock " + lockPath.string() + " stayed taken";
        return;
    }
    std::string port = std::to_string(BuildDefaultPort());
    WaitUntil(
        [&] {
            // A demo platform someone runs there shows the fetches in its counts.
            if (auto count = DefaultPortCount("/client_login.html")) {
                m_before = *count;
                m_observable = true;
                return true;
            }
            m_server = std::make_unique<Process>(
                std::vector<std::string>{VEILPANE_DEMO_PLATFORM_BINARY, "--port", port});
            WaitUntil([&] {
                return m_server->Stdout().find("listening on") != std::string::npos ||
                       !m_server->Running();
            });
            m_observable = m_server->Stdout().find("listening on") != std::string::npos;
            if (!m_observable) {
                m_whyNot = "port " + port + " is taken: " + m_server->Stderr();
                m_server.reset();
            }
            return m_observable;
        },
        30s, 500ms);
}

DefaultPlatform::~DefaultPlatform() {
    m_server.reset();
    if (m_lock >= 0)
        close(m_lock);
}

bool DefaultPlatform::LoginPageOpened() const {
    auto count = DefaultPortCount("/client_login.html");
    return count && *count > m_before;
}

// ---------------------------------------------------------------------------

XSessionOptions LauncherRun::SessionOptions() const {
    return {.windowManager = true, .compositor = true};
}

void LauncherRun::SetUp() {
    ASSERT_TRUE(Skin().Loaded()) << "cannot read res/png/skin.png";
    m_session = std::make_unique<XSession>(SessionOptions());
    m_demo = std::make_unique<DemoPlatform>();
}

void LauncherRun::TearDown() {
    // What a test left running is what it saw fail.
    if (m_app && m_app->Running() && m_session && !m_displayGone)
        m_session->Capture().SavePng(ShotPath("at-end"));
    m_app.reset();
    m_demo.reset();
    m_session.reset();
    std::vector<pid_t> left;
    WaitUntil([&] { return (left = LiveChildrenOfTest()).empty(); }, 10s);
    EXPECT_TRUE(left.empty()) << "processes of the test outlived it:\n" << DescribeProcesses(left);
}

void LauncherRun::Launch(const std::string& loginAddress, const std::vector<std::string>& wrapper) {
    m_dirs.SetLoginUrl(loginAddress.rfind("/", 0) == 0 ? m_demo->Url(loginAddress) : loginAddress);
    LaunchWithSettingsAsTheyAre(wrapper);
}

void LauncherRun::LaunchWithSettingsAsTheyAre(const std::vector<std::string>& wrapper) {
    std::vector<std::string> command = wrapper;
    command.push_back(VEILPANE_BINARY);
    m_app = std::make_unique<Process>(command, m_dirs.EnvironmentFor(*m_session));
    auto back = X().WaitForTitle(kLauncherTitle, 20s);
    ASSERT_TRUE(back) << "no launcher window appeared; stderr:\n" << m_app->Stderr();
    m_back = *back;
    ASSERT_TRUE(WaitUntil([&] {
        for (XWindow w : X().ClientWindows()) {
            if (w != m_back && X().Pid(w) == X().Pid(m_back) && X().Title(w).empty()) {
                m_fore = w;
                return true;
            }
        }
        return false;
    })) << "no fore window appeared";
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }, 20s))
        << "the launcher windows are not shown over each other, or the fore window does not "
           "take presses on its buttons: back "
        << ToString(GeometryOf(m_back)) << ", fore " << ToString(GeometryOf(m_fore));
}

void LauncherRun::LaunchAtLoginPage() {
    Launch("/client_login.html");
    ASSERT_TRUE(WaitForLoads("/client_login.html", 1)) << "the login page did not load; stderr:\n"
                                                       << m_app->Stderr();
}

Point LauncherRun::OnSkin(Point skin) {
    Rect g = GeometryOf(m_back);
    return {g.x + skin.x, g.y + skin.y};
}

Point LauncherRun::OnLoginPage(Point page) {
    return OnSkin({kBrowserRect.x + page.x, kBrowserRect.y + page.y});
}

int LauncherRun::Loads(const std::string& page) {
    return m_demo->CountReports({{"type", "load"}, {"page", page}});
}

bool LauncherRun::WaitForLoads(const std::string& page, int count,
                               std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return Loads(page) >= count; }, timeout, 100ms);
}

bool LauncherRun::LauncherShown() {
    if (!X().Viewable(m_back) || !X().Viewable(m_fore))
        return false;
    Rect back = GeometryOf(m_back), fore = GeometryOf(m_fore);
    bool sized = back.width == kSkinWidth && back.height == kSkinHeight &&
                 fore.width == back.width && fore.height == back.height;
    // Weston's X side keeps a transient window where it was mapped: only its
    // screenshot shows where the windows are.
    return sized && (back == fore || !m_session->HasInput());
}

bool LauncherRun::LauncherReady() {
    if (!LauncherShown())
        return false;
    if (!m_session->HasInput())
        return true;
    // For a moment after both are mapped the back window may still lie above the fore
    // window; a click then reaches the skin instead of the button under it.
    Point button = OnSkin(kMinimizeButton);
    X().MovePointer(button.x, button.y);
    std::vector<Window> chain = PointerWindows(X().Raw());
    return std::find(chain.begin(), chain.end(), m_fore) != chain.end();
}

bool LauncherRun::LauncherHidden() {
    return !X().Viewable(m_back) && !X().Viewable(m_fore);
}

std::vector<XWindow> LauncherRun::GameWindows() {
    std::vector<XWindow> found;
    for (XWindow w : X().ClientWindows()) {
        if (X().Pid(w) == m_app->Pid() && X().Title(w).rfind(kLauncherTitle + " ", 0) == 0)
            found.push_back(w);
    }
    return found;
}

std::optional<XWindow> LauncherRun::WaitForGameWindow(std::chrono::milliseconds timeout) {
    std::optional<XWindow> found;
    WaitUntil(
        [&] {
            for (XWindow w : GameWindows()) {
                if (X().Viewable(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout, 50ms);
    return found;
}

void LauncherRun::DragBothWindows(int dx, int dy, std::chrono::milliseconds stepTimeout) {
    constexpr int kSteps = 6;
    Rect start = GeometryOf(m_back);
    Point handle = DragHandle();
    Point from = OnSkin(handle);
    X().MovePointer(from.x, from.y);
    X().PressButton();
    // A person holds the button a moment before moving; the program's move loop
    // starts from where the pointer is when it handles the press.
    std::this_thread::sleep_for(300ms);
    bool followed = true;
    for (int i = 1; i <= kSteps && followed; ++i) {
        int sx = dx * i / kSteps, sy = dy * i / kSteps;
        X().MovePointer(from.x + sx, from.y + sy);
        Rect expected{start.x + sx, start.y + sy, start.width, start.height};
        followed = WaitUntil([&] { return GeometryOf(m_back) == expected; }, stepTimeout);
        EXPECT_TRUE(followed) << "step " << i << " of a drag from skin " << handle.x << ","
                              << handle.y << ": expected " << ToString(expected)
                              << ", the back window is " << ToString(GeometryOf(m_back));
    }
    X().ReleaseButton();
    Rect end{start.x + dx, start.y + dy, start.width, start.height};
    EXPECT_TRUE(WaitUntil(
        [&] { return GeometryOf(m_back) == end && GeometryOf(m_fore) == end && X().PointerFree(); },
        stepTimeout))
        << "after the drag: expected both at " << ToString(end) << " and the pointer let go, back "
        << ToString(GeometryOf(m_back)) << ", fore " << ToString(GeometryOf(m_fore));
}

void LauncherRun::MinimizeAndRestore() {
    EXPECT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the minimize button takes no press";
    Point button = OnSkin(kMinimizeButton);
    X().Click(button.x, button.y);
    EXPECT_TRUE(WaitUntil([&] { return LauncherHidden(); }))
        << "the minimize button did not hide both launcher windows";
    // A person looks for the taskbar entry before clicking it; a restore at once is
    // a case of its own (the desktop tests).
    std::this_thread::sleep_for(700ms);
    Activate(m_back);
    EXPECT_TRUE(WaitUntilRestored())
        << "activating the minimized launcher did not bring both windows back";
}

bool LauncherRun::WaitUntilRestored() {
    if (!WaitUntil([&] { return LauncherReady(); }))
        return false;
    // For a moment after it restored a window, openbox may keep a press to itself
    // (another client then holds the pointer); a person does not press that soon.
    std::this_thread::sleep_for(500ms);
    return true;
}

void LauncherRun::CloseWithButtonAndExpectExit() {
    EXPECT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the close button takes no press";
    Point button = OnSkin(kCloseButton);
    X().MovePointer(button.x, button.y);
    X().Click(button.x, button.y);
    ExpectCleanExit();
}

void LauncherRun::ExpectCleanExit(std::chrono::milliseconds timeout) {
    auto code = m_app->WaitForExit(timeout);
    ASSERT_TRUE(code) << "the program is still running; stderr:\n" << m_app->Stderr();
    EXPECT_EQ(*code, 0) << "stderr:\n" << m_app->Stderr();
    std::vector<pid_t> left = m_app->WaitForNoDescendants(20s);
    EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeProcesses(left);
}

LauncherRun::BrowserLook LauncherRun::LookAtBrowser() {
    Picture screen = X().Capture();
    Point origin = OnLoginPage({0, 0});
    auto at = [&](int x, int y) { return screen.At(origin.x + x, origin.y + y); };
    BrowserLook look;
    look.whiteBelow = true;
    for (int y = 80; y < kBrowserRect.height - 10 && look.whiteBelow; y += 20) {
        for (int x = 20; x < kBrowserRect.width - 10; x += 20)
            look.whiteBelow = look.whiteBelow && ColourDistance(at(x, y), 0xffffff) <= 8;
    }
    for (int y = 0; y < 60 && !look.textAtTop; y += 1) {
        for (int x = 0; x < kBrowserRect.width; x += 1) {
            uint32_t c = at(x, y);
            if (ColourDistance(c, 0x000000) < 0x80) {
                look.textAtTop = true;
                break;
            }
        }
    }
    return look;
}

std::optional<Point> LauncherRun::RetryButtonInLauncher() {
    return FindRetryButton(X().Capture(), OnLoginPage({0, 0}), kBrowserRect.width,
                           kBrowserRect.height);
}

void LauncherRun::Type(const std::string& text) {
    for (char c : text)
        X().Key(XKeySym(static_cast<unsigned char>(c)));
}

void LauncherRun::FillSignInForm(const std::string& name, const std::string& password) {
    // The browser queues keys for its page but not clicks, so a key may overtake a
    // click or a click a key: each field must have the focus (its golden border)
    // before keys go to it, and every key must have arrived before the next click.
    auto focus = [&](Point field) {
        Point at = OnLoginPage(field), border = OnLoginPage({field.x - 126, field.y});
        X().Click(at.x, at.y);
        EXPECT_TRUE(WaitUntil([&] {
            return ColourDistance(X().Pixel(border.x, border.y), 0xc9a45c) <= 40;
        })) << "the field at "
            << field.x << "," << field.y << " of the login page did not take "
            << "the focus; its border is " << ColourToString(X().Pixel(border.x, border.y));
    };
    auto type = [&](const std::string& text) {
        std::map<std::string, std::string> keyup{{"type", "keyup"}, {"page", "/client_login.html"}};
        int before = m_demo->CountReports(keyup);
        Type(text);
        EXPECT_TRUE(WaitUntil(
            [&] { return m_demo->CountReports(keyup) >= before + int(text.size()); }, 10s, 50ms))
            << "the login page did not receive \"" << text << "\"";
    };
    focus(kNameField);
    type(name);
    focus(kPasswordField);
    type(password);
}

void LauncherRun::Activate(XWindow w) {
    X().SendRootMessage(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime}); // 2: from a taskbar
}

} // namespace vptest::faults
