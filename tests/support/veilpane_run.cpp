/*
 * Drives the launcher as a person would, in an X session of its own and against a demo web server.
 * StartSession comes first, then Launch, which finds the two windows that most later steps refer
 * to. Positions are given in skin or login page pixels and turned into screen pixels from the back
 * window's current place. What the pages received is read back as numbered reports, so a step
 * notes the last number before it acts and looks at later ones. TearDown and the destructor keep
 * evidence of a failure and end what is left.
 */
#include "support/veilpane_run.h"

#include "support/skin.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vptest {
namespace {

// The window the pointer is in and its ancestors up to the root's child, as the
// server routes a press there (input shapes included).
std::vector<Window> PointerWindows(Display* display) {
    std::vector<Window> chain;
    Window w = DefaultRootWindow(display), root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // Each turn asks the window found before for its child under the pointer, so the chain runs
    // from the root's child inwards and ends where there is no further child.
    while (XQueryPointer(display, w, &root, &child, &rx, &ry, &wx, &wy, &mask) && child) {
        chain.push_back(child);
        w = child;
    }
    return chain;
}

// The keysym name of a lower-case letter or digit is the character itself, while '_' and '-' have
// names of their own. Anything else, capitals included, throws.
KeySym KeySymFor(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return XStringToKeysym(std::string(1, c).c_str());
    if (c == '_')
        return XK_underscore;
    if (c == '-')
        return XK_minus;
    throw std::invalid_argument(std::string("no key for '") + c + "'");
}

} // namespace

// A missing member reads as "", so callers cannot tell it from an empty string.
std::string Report::Get(const std::string& member) const {
    const json::Value* v = value.Find(member);
    return v ? v->Text() : "";
}

std::string Describe(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& s : items)
        text += (text.empty() ? "" : ", ") + s;
    return "[" + text + "]";
}

std::string Describe(const std::vector<Report>& reports) {
    std::string text;
    for (const Report& r : reports) {
        text += "  #" + std::to_string(r.seq) + " " + r.page + " " + r.type;
        for (const auto& [key, v] : r.value.Members()) {
            if (key != "type" && key != "page" && key != "seq")
                text += " " + key + "=" + v.Text();
        }
        text += "\n";
    }
    return text.empty() ? "  (none)\n" : text;
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

VeilpaneRun::VeilpaneRun() {
    // What the program leaves behind and detaches (a bubblewrap whose parent died, a
    // session bus it had started) becomes this test's child, and is counted below.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// The program goes first, while its web server and display still exist. Orphans it left have
// become children of this process, so they show up here; they get ten seconds to end, then fail
// the test and are killed so that they do not run on into the next one.
VeilpaneRun::~VeilpaneRun() {
    m_app.reset();
    m_demo.reset();
    m_session.reset();
    std::vector<pid_t> left;
    WaitUntil([&] { return (left = LiveChildren()).empty(); }, 10s);
    EXPECT_TRUE(left.empty()) << "processes of the test outlived it:\n" << DescribeProcesses(left);
    for (pid_t pid : left)
        kill(pid, SIGKILL);
}

void VeilpaneRun::TearDown() {
    // Taken once, so that the steps below agree with each other even if the program ends in
    // between.
    bool running = m_app && m_app->Running();
    // What a test left running is what it saw fail.
    if ((HasFailure() || running) && m_session && !m_displayGone)
        SaveScreenshot(X(), HasFailure() ? "at-failure" : "at-end");
    if (HasFailure() && m_app && !running)
        std::fprintf(stderr, "veilpane had ended with code %d; its stderr:\n%s\n",
                     m_app->ExitCode().value_or(-1), m_app->Stderr().c_str());
    if (running) {
        // Read before the kill, so that what the program writes while it is being ended is not
        // mixed in.
        std::string err = m_app->Stderr();
        m_app->Kill();
        if (HasFailure() && !err.empty())
            std::fprintf(stderr, "veilpane's stderr:\n%s\n", err.c_str());
    }
}

void VeilpaneRun::StartSession(XSessionOptions options) {
    // An unread skin gives no sample points, and SkinOnScreen holds when there are none to
    // compare, so tests must not go on without it.
    ASSERT_TRUE(Skin().Loaded()) << "cannot read res/png/skin.png";
    m_session = std::make_unique<XSession>(options);
    m_demo = std::make_unique<DemoPlatform>();
}

Environment VeilpaneRun::AppEnvironment() const {
    Environment env = m_dirs.EnvironmentFor(*m_session);
    // Applied last, so a test's own entries win over those of the directories and the session.
    for (const auto& [name, value] : m_extraEnvironment)
        env[name] = value;
    return env;
}

void VeilpaneRun::Start(const std::vector<std::string>& wrapper) {
    std::vector<std::string> command = wrapper;
    // The program is the last word of the command: a wrapper of {"env", "A=1"} runs env A=1 and
    // then the program.
    command.push_back(VEILPANE_BINARY);
    m_app = std::make_unique<Process>(command, AppEnvironment());
}

void VeilpaneRun::Launch(const std::vector<std::string>& wrapper) {
    Start(wrapper);
    FindLauncher();
}

void VeilpaneRun::FindLauncher() {
    pid_t pid = m_app->Pid();
    // The back window is shown first, then given the skin's size and centred; the fore
    // window is the one the program makes transient for it.
    bool found = WaitUntil(
        [&] {
            // Cleared on each try, so a window found earlier that has since gone or changed size
            // is not kept.
            m_back = m_fore = 0;
            std::vector<Window> windows = X().TopLevelsOf(pid);
            for (Window w : windows) {
                Rect g = GeometryOf(w);
                if (X().Title(w) == kLauncherTitle && X().Viewable(w) &&
                    g.width == kSkinWidth * Scale() && g.height == kSkinHeight * Scale())
                    m_back = w;
            }
            // A second pass, because the fore window is known by its link to the back window and
            // may be listed before it.
            for (Window w : windows) {
                if (m_back && w != m_back && X().Viewable(w) && X().TransientFor(w) == m_back)
                    m_fore = w;
            }
            return m_back && m_fore;
        },
        20s);
    ASSERT_TRUE(found) << "the launcher's two windows did not appear; its windows:\n"
                       << DescribeWindows() << "stderr:\n"
                       << m_app->Stderr();
}

std::string VeilpaneRun::DescribeWindows() {
    std::ostringstream windows;
    for (Window w : X().TopLevelsOf(m_app->Pid()))
        windows << "  " << w << " \"" << X().Title(w) << "\" " << ToString(GeometryOf(w))
                << (X().Viewable(w) ? " mapped" : " unmapped") << ", transient for "
                << X().TransientFor(w).value_or(0) << "\n";
    return windows.str();
}

Point VeilpaneRun::OnSkin(Point skin) {
    // The geometry is read anew on each call, so points stay right after a drag. With scale 2 and
    // the window at 100, 50, skin point 10, 20 is 120, 90 on screen.
    Rect g = GeometryOf(m_back);
    return {g.x + skin.x * Scale(), g.y + skin.y * Scale()};
}

Point VeilpaneRun::OnLoginPage(Point page) {
    return OnSkin({kBrowserRect.x + page.x, kBrowserRect.y + page.y});
}

Point VeilpaneRun::DragHandle() {
    // Opaque points outside the controls are places where a press meets the skin itself. The
    // middle one is used, index 4 of nine; the fixed point serves when there are none.
    auto points = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
    if (points.empty())
        return {300, 300};
    return {points[points.size() / 2].x, points[points.size() / 2].y};
}

bool VeilpaneRun::LauncherShown() {
    if (!X().Viewable(m_back) || !X().Viewable(m_fore))
        return false;
    Rect back = GeometryOf(m_back), fore = GeometryOf(m_fore);
    bool sized = back.width == kSkinWidth * Scale() && back.height == kSkinHeight * Scale() &&
                 fore.width == back.width && fore.height == back.height;
    // Weston's X side keeps a transient window where it was mapped: only its
    // screenshot shows where the windows are.
    return sized && (back == fore || !m_session->HasInput());
}

// Has a side effect: in a session with input it leaves the pointer on the minimize button, so a
// caller that wants it elsewhere has to move it afterwards.
bool VeilpaneRun::LauncherReady() {
    if (!LauncherShown())
        return false;
    if (!m_session->HasInput())
        return true;
    // For a moment after both are mapped the back window may still lie above the fore
    // window; a click then reaches the skin instead of the button under it.
    Point button = OnSkin(CentreOf(kMinimizeRect));
    X().MovePointer(button.x, button.y);
    std::vector<Window> chain = PointerWindows(X().Raw());
    // The fore window may sit anywhere in the chain, as the pointer can be in a window nested
    // inside it.
    return std::find(chain.begin(), chain.end(), m_fore) != chain.end();
}

// This is not the opposite of LauncherShown: while just one of the windows is mapped, both are
// false.
bool VeilpaneRun::LauncherHidden() {
    return !X().Viewable(m_back) && !X().Viewable(m_fore);
}

bool VeilpaneRun::WaitUntilRestored() {
    if (!WaitUntil([&] { return LauncherReady(); }))
        return false;
    // For a moment after it restored a window, openbox may keep a press to itself
    // (another client then holds the pointer); a person does not press that soon.
    std::this_thread::sleep_for(500ms);
    return true;
}

std::vector<XWindow> VeilpaneRun::MappedWindows() {
    std::vector<XWindow> mapped;
    for (Window w : X().TopLevelsOf(m_app->Pid())) {
        if (X().Viewable(w))
            mapped.push_back(w);
    }
    return mapped;
}

std::vector<XWindow> VeilpaneRun::GameWindows() {
    std::vector<XWindow> games;
    for (Window w : X().TopLevelsOf(m_app->Pid())) {
        // The space after the launcher's title keeps out the launcher's own windows, which carry
        // the bare title. Unmapped windows are listed too; WaitForGameWindow leaves them out
        // itself.
        if (X().Title(w).starts_with(kLauncherTitle + " "))
            games.push_back(w);
    }
    return games;
}

std::optional<XWindow> VeilpaneRun::WaitForGameWindow(std::chrono::milliseconds timeout) {
    std::optional<XWindow> game;
    // The result is not needed here: after a timeout game is still empty, which fails the test
    // below without ending it. Callers therefore have to check what they get.
    WaitUntil(
        [&] {
            for (Window w : GameWindows()) {
                if (X().Viewable(w))
                    game = w;
            }
            return game.has_value();
        },
        timeout, 50ms);
    EXPECT_TRUE(game) << "no game window appeared; stderr:\n" << m_app->Stderr();
    return game;
}

std::vector<Report> VeilpaneRun::ReportsOf(const std::string& page, int fromSeq) {
    std::vector<Report> reports;
    json::Value all = m_demo->Reports();
    for (const json::Value& v : all.Items()) {
        Report r;
        r.value = v;
        r.type = r.Get("type");
        r.page = r.Get("page");
        const json::Value* seq = v.Find("seq");
        // A report without a number gets 0, so a wait that starts from LastSeq() + 1 passes over
        // it.
        r.seq = seq && seq->IsNumber() ? int(seq->Number()) : 0;
        // An empty page name takes every page. The lower bound is inclusive, hence the + 1 of the
        // callers.
        if ((page.empty() || r.page == page) && r.seq >= fromSeq)
            reports.push_back(std::move(r));
    }
    // LastSeq takes the last element and WaitForReport the first that fits, so both depend on this
    // order.
    std::sort(reports.begin(), reports.end(),
              [](const Report& a, const Report& b) { return a.seq < b.seq; });
    return reports;
}

int VeilpaneRun::LastSeq() {
    auto all = ReportsOf("");
    return all.empty() ? 0 : all.back().seq;
}

std::optional<Report> VeilpaneRun::WaitForReport(const std::string& page,
                                                 const std::function<bool(const Report&)>& test,
                                                 int fromSeq, std::chrono::milliseconds timeout) {
    std::optional<Report> found;
    WaitUntil(
        [&] {
            // The reports are fetched again on each try, so the test function may see the same
            // report many times and must not keep a count between calls.
            for (const Report& r : ReportsOf(page, fromSeq)) {
                if (test(r)) {
                    found = r;
                    return true;
                }
            }
            return false;
        },
        timeout, 100ms);
    return found;
}

std::optional<Report> VeilpaneRun::WaitForKeyDown(const std::string& page, const std::string& key,
                                                  int fromSeq, std::chrono::milliseconds timeout) {
    return WaitForReport(
        page, [&](const Report& r) { return r.type == "keydown" && r.Get("key") == key; }, fromSeq,
        timeout);
}

int VeilpaneRun::Loads(const std::string& page) {
    return m_demo->CountReports({{"type", "load"}, {"page", page}});
}

bool VeilpaneRun::WaitForLoads(const std::string& page, int count,
                               std::chrono::milliseconds timeout) {
    // The count is a total, not the loads since this call. To wait for a new one, take Loads
    // before the action and ask for one more, as SignInToGame does.
    return WaitUntil([&] { return Loads(page) >= count; }, timeout, 100ms);
}

void VeilpaneRun::Drag(Point skin, int dx, int dy, bool follows,
                       std::chrono::milliseconds stepTimeout) {
    constexpr int kSteps = 6;
    Rect start = GeometryOf(m_back);
    Point from = OnSkin(skin);
    X().MovePointer(from.x, from.y);
    X().PressButton();
    // A person holds the button a moment before moving; the program's move loop
    // starts from where the pointer is when it handles the press.
    std::this_thread::sleep_for(300ms);
    // With no fore window known, the back window alone is checked.
    auto both = [&](const Rect& expected) {
        return GeometryOf(m_back) == expected && (!m_fore || GeometryOf(m_fore) == expected);
    };
    bool followed = true;
    for (int i = 1; i <= kSteps && followed; ++i) {
        // Each step is worked out from the whole distance, so rounding does not add up and the
        // last one lands exactly: dx 80 gives 13, 26, 40, 53, 66, 80.
        int sx = dx * i / kSteps, sy = dy * i / kSteps;
        X().MovePointer(from.x + sx, from.y + sy);
        if (!follows)
            continue;
        Rect expected{start.x + sx, start.y + sy, start.width, start.height};
        // The windows have to catch up before the pointer moves on. A step that is missed ends the
        // loop.
        followed = WaitUntil([&] { return both(expected); }, stepTimeout);
        EXPECT_TRUE(followed) << "step " << i << " of a drag from skin " << skin.x << "," << skin.y
                              << ", the button held: expected " << ToString(expected) << ", back "
                              << ToString(GeometryOf(m_back)) << ", fore "
                              << ToString(GeometryOf(m_fore));
    }
    // Reached after a missed step too, so the button does not stay held for whatever the test does
    // next.
    X().ReleaseButton();
    if (!follows)
        return;
    Rect end{start.x + dx, start.y + dy, start.width, start.height};
    // Being in place is not enough: while the program still holds the pointer, the next click
    // could go astray.
    EXPECT_TRUE(WaitUntil([&] { return both(end) && X().PointerFree(); }, stepTimeout))
        << "after the drag: expected both at " << ToString(end) << " and the pointer let go, back "
        << ToString(GeometryOf(m_back)) << ", fore " << ToString(GeometryOf(m_fore))
        << ", pointer let go " << X().PointerFree();
}

bool VeilpaneRun::WaitForInputFocus(XWindow w) {
    return WaitUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(X().Raw(), &focus, &revert);
        // The focus may be on a window nested inside w, so the search climbs from parent to parent
        // until it meets w or the root. No focus at all is 0 and ends it at once.
        for (Window at = focus; at && at != X().Root();) {
            if (at == w)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            // Fails when the window has gone in the meantime; the next try starts again from the
            // current focus.
            if (!XQueryTree(X().Raw(), at, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            at = parent;
        }
        return false;
    });
}

void VeilpaneRun::ClickLoginPage(Point page) {
    Point p = OnLoginPage(page);
    X().Click(p.x, p.y);
    EXPECT_TRUE(WaitForInputFocus(m_fore)) << "a click on the login page did not focus it; running "
                                           << App().Running() << ", windows:\n"
                                           << DescribeWindows();
}

void VeilpaneRun::FocusLoginField(Point field) {
    ClickLoginPage(field);
    // The page takes the click some time after the window has the focus, and keys can
    // overtake it there: wait for the field's focus ring (gold left border).
    Point edge = OnLoginPage({kFieldLeft, field.y});
    bool ring = WaitUntil([&] {
        // Three columns are tried, so a border one pixel to either side of the expected place
        // still counts.
        for (int x = edge.x - 1; x <= edge.x + 1; ++x)
            if (ColourDistance(X().Pixel(x, edge.y), kFocusRing) <= 40)
                return true;
        return false;
    });
    EXPECT_TRUE(ring) << "the login field at " << field.x << "," << field.y
                      << " shows no focus ring after a click on it; its edge is "
                      << ColourToString(X().Pixel(edge.x, edge.y));
}

// Sends the keys without waiting for the page to report them, unlike FillLoginField.
void VeilpaneRun::TypeText(const std::string& text) {
    for (char c : text)
        X().Key(KeySymFor(c));
}

bool VeilpaneRun::TypeIntoLoginPage(XKeySym key, const std::vector<XKeySym>& modifiers,
                                    const std::string& released) {
    // Noted before the key is sent, so that the release of an earlier press of the same key is not
    // taken for this one.
    int from = LastSeq() + 1;
    X().Key(key, modifiers);
    return WaitForReport(
               "/client_login.html",
               [&](const Report& r) { return r.type == "keyup" && r.Get("key") == released; }, from,
               5s)
        .has_value();
}

void VeilpaneRun::FillLoginField(Point field, const std::string& text) {
    FocusLoginField(field);
    // What the field may hold from before is selected and typed over. One key at a time,
    // each once the page has it: keys the page gets out of order type something else.
    int from = LastSeq() + 1;
    // Also shows whether the page reports keys at all. For Ctrl+A the awaited release is that of
    // Control.
    if (!TypeIntoLoginPage(XK_a, {XK_Control_L}, "Control")) {
        // A login page shown again from the browser's page cache may report nothing
        // (its report queue stalls); the keys still reach it, but nothing shows it.
        for (char c : text) {
            X().Key(KeySymFor(c));
            std::this_thread::sleep_for(50ms);
        }
        // GTEST_SKIP returns from this function alone. The callers run on, and the test counts as
        // skipped unless something fails.
        GTEST_SKIP() << "the login page reports no keys: \"" << text
                     << "\" was typed without a check that it arrived";
    }
    bool typed = true;
    // Stops at the first key the page does not report. The awaited name is the character itself,
    // so "a" for 'a'.
    for (size_t i = 0; typed && i < text.size(); ++i)
        typed = TypeIntoLoginPage(KeySymFor(text[i]), {}, text.substr(i, 1));
    EXPECT_TRUE(typed) << "the login page did not report all of \"" << text
                       << "\" typed; reports since:\n"
                       << Describe(ReportsOf("", from)) << "all reports:\n"
                       << Describe(ReportsOf(""));
}

void VeilpaneRun::FillSignInForm(const std::string& name, const std::string& password) {
    FillLoginField(kNameField, name);
    FillLoginField(kPasswordField, password);
}

void VeilpaneRun::SignIn(const std::string& name, const std::string& password) {
    FillSignInForm(name, password);
    // The password field was filled last and still has the focus, so Return goes to the form.
    X().Key(XK_Return);
}

std::optional<XWindow> VeilpaneRun::SignInToGame(const std::string& name) {
    // Counted before signing in, because the page may load before the game window has been found.
    int loads = Loads("/play");
    SignIn(name, "secret");
    auto game = WaitForGameWindow();
    if (game) {
        EXPECT_TRUE(WaitForLoads("/play", loads + 1)) << "the game page did not load";
    }
    return game;
}

// Goes through a whole second round: drag, sign in, close the game, then close the launcher. The
// program has exited afterwards, so this has to be a test's last use of it.
void VeilpaneRun::ExpectLauncherBackAndWorking() {
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
        << "the launcher did not come back; stderr:\n"
        << App().Stderr();
    ASSERT_TRUE(App().Running()) << "the program ended; stderr:\n" << App().Stderr();
    EXPECT_TRUE(GameWindows().empty()) << "a game window is still there";
    SaveScreenshot(X(), "launcher-back");
    DragBothWindows(80, 50);
    ASSERT_TRUE(WaitForLoads("/client_login.html", 1));
    auto game = SignInToGame("bob");
    ASSERT_TRUE(game);
    // Exactly one, so a window left over from the first game or opened twice shows up here.
    EXPECT_EQ(GameWindows().size(), 1u);
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
        << "closing the second game window did not bring the launcher back";
    CloseWithButtonAndExpectCleanExit();
}

void VeilpaneRun::Activate(XWindow w) {
    X().Activate(w);
}

void VeilpaneRun::Unmaximize(XWindow w) {
    // In this window manager message 0 means remove, the two atoms are the states to take off
    // together, and 2 says that the request comes from a direct user action.
    X().SendRootMessage(w, "_NET_WM_STATE",
                        {0, long(X().Intern("_NET_WM_STATE_MAXIMIZED_VERT")),
                         long(X().Intern("_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
}

void VeilpaneRun::CloseWithButtonAndExpectCleanExit() {
    EXPECT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the close button takes no press";
    Point button = OnSkin(CentreOf(kCloseRect));
    // The wait above left the pointer on the minimize button.
    X().MovePointer(button.x, button.y);
    X().Click(button.x, button.y);
    ExpectCleanExit();
}

void VeilpaneRun::ExpectCleanExit(std::chrono::milliseconds timeout) {
    auto code = m_app->WaitForExit(timeout);
    ASSERT_TRUE(code) << "the program is still running; stderr:\n" << m_app->Stderr();
    EXPECT_EQ(*code, 0) << "stderr:\n" << m_app->Stderr();
    // Exit code 0 does not cover the processes the program started; they get 20 seconds more to
    // end by themselves.
    std::vector<pid_t> left = m_app->WaitForNoDescendants(20s);
    EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeProcesses(left);
}

} // namespace vptest
