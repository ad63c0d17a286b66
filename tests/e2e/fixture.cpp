#include "e2e/fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace vptest::e2e {
namespace {

std::vector<Window> Children(Display* display, Window w) {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, w, &root, &parent, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

// Window manager frames hold their client two levels down at most; a toolkit's
// children below that are no top-levels.
void CollectOfPid(XClient& x, Window w, int depth, pid_t pid, std::vector<Window>& found) {
    for (Window child : Children(x.Raw(), w)) {
        if (x.Pid(child) == pid)
            found.push_back(child);
        else if (depth > 0)
            CollectOfPid(x, child, depth - 1, pid, found);
    }
}

std::vector<Window> WindowsOfPid(XClient& x, pid_t pid) {
    XSync(x.Raw(), False);
    std::vector<Window> found;
    CollectOfPid(x, x.Root(), 2, pid, found);
    return found;
}

std::optional<Window> TransientFor(XClient& x, Window w) {
    Window owner = 0;
    if (XGetTransientForHint(x.Raw(), w, &owner) && owner)
        return owner;
    return std::nullopt;
}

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

void Veilpane::TearDown() {
    if (HasFailure() && m_session)
        SaveScreenshot(X(), "at-failure");
    if (HasFailure() && m_app && !m_app->Running())
        std::fprintf(stderr, "veilpane had ended with code %d; its stderr:\n%s\n",
                     m_app->ExitCode().value_or(-1), m_app->Stderr().c_str());
    if (m_app && m_app->Running()) {
        std::string err = m_app->Stderr();
        m_app->Kill();
        if (!err.empty())
            std::fprintf(stderr, "veilpane's stderr:\n%s\n", err.c_str());
    }
}

void Veilpane::StartSession(XSessionOptions options) {
    m_session = std::make_unique<XSession>(options);
    m_demo = std::make_unique<DemoPlatform>();
    m_dirs.SetLoginUrl(m_demo->Url("/client_login.html"));
}

Environment Veilpane::AppEnvironment() const {
    Environment env = m_dirs.EnvironmentFor(*m_session);
    for (const auto& [name, value] : m_extraEnvironment)
        env[name] = value;
    return env;
}

void Veilpane::Launch() {
    m_app = std::make_unique<Process>(std::vector<std::string>{VEILPANE_BINARY}, AppEnvironment());
    FindLauncher();
}

void Veilpane::FindLauncher() {
    pid_t pid = m_app->Pid();
    // The back window is shown first, then given the skin's size and centred; the fore
    // window is the one the program makes transient for it.
    bool found = WaitUntil(
        [&] {
            m_back = m_fore = 0;
            std::vector<Window> windows = WindowsOfPid(X(), pid);
            for (Window w : windows) {
                Rect g = GeometryOf(w);
                if (X().Title(w) == kLauncherTitle && X().Viewable(w) &&
                    g.width == kSkinWidth * Scale() && g.height == kSkinHeight * Scale())
                    m_back = w;
            }
            for (Window w : windows) {
                if (m_back && w != m_back && X().Viewable(w) && TransientFor(X(), w) == m_back)
                    m_fore = w;
            }
            return m_back && m_fore;
        },
        20s);
    ASSERT_TRUE(found) << "the launcher's two windows did not appear; its windows:\n"
                       << DescribeWindows() << "stderr:\n"
                       << m_app->Stderr();
}

std::string Veilpane::DescribeWindows() {
    std::ostringstream windows;
    for (Window w : WindowsOfPid(X(), m_app->Pid()))
        windows << "  " << w << " \"" << X().Title(w) << "\" " << ToString(GeometryOf(w))
                << (X().Viewable(w) ? " mapped" : " unmapped") << ", transient for "
                << TransientFor(X(), w).value_or(0) << "\n";
    return windows.str();
}

bool Veilpane::ForeOverBack(std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return GeometryOf(m_fore) == GeometryOf(m_back); }, timeout);
}

void Veilpane::LaunchWithForeOverBack(const std::string& page) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        int from = LastSeq() + 1;
        ASSERT_NO_FATAL_FAILURE(Launch());
        if (!page.empty()) {
            ASSERT_TRUE(WaitForReport(
                page, [](const Report& r) { return r.type == "load"; }, from))
                << page << " did not load; stderr:\n"
                << App().Stderr();
        }
        if (ForeOverBack(3s))
            return;
        ASSERT_LT(attempt, kAttempts) << "the fore window did not open over the back window in "
                                      << kAttempts << " launches:\n"
                                      << DescribeWindows();
        std::fprintf(stderr,
                     "note: the fore window opened away from the back window:\n%s"
                     "starting the launcher again\n",
                     DescribeWindows().c_str());
        X().RequestClose(Back());
        ASSERT_TRUE(App().WaitForExit(15s));
    }
}

void Veilpane::StartAtLoginPage(XSessionOptions options) {
    StartSession(options);
    LaunchWithForeOverBack("/client_login.html");
}

Point Veilpane::OnSkin(int x, int y) {
    Rect g = GeometryOf(m_back);
    return {g.x + x * Scale(), g.y + y * Scale()};
}

Point Veilpane::CentreOf(const Rect& r) {
    return OnSkin(r.x + r.width / 2, r.y + r.height / 2);
}

Point Veilpane::OnLoginPage(Point page) {
    return OnSkin(kBrowserRect.x + page.x, kBrowserRect.y + page.y);
}

std::vector<XWindow> Veilpane::MappedWindows() {
    std::vector<XWindow> mapped;
    for (Window w : WindowsOfPid(X(), m_app->Pid())) {
        if (X().Viewable(w))
            mapped.push_back(w);
    }
    return mapped;
}

std::vector<XWindow> Veilpane::GameWindows() {
    std::vector<XWindow> games;
    for (Window w : WindowsOfPid(X(), m_app->Pid())) {
        if (X().Title(w) == kGameTitle)
            games.push_back(w);
    }
    return games;
}

bool Veilpane::WaitForInputFocus(XWindow w) {
    return WaitUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(X().Raw(), &focus, &revert);
        for (Window at = focus; at && at != X().Root();) {
            if (at == w)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(X().Raw(), at, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            at = parent;
        }
        return false;
    });
}

void Veilpane::ClickLoginPage(Point page) {
    Point p = OnLoginPage(page);
    X().Click(p.x, p.y);
    EXPECT_TRUE(WaitForInputFocus(m_fore)) << "a click on the login page did not focus it; running "
                                           << App().Running() << ", windows:\n"
                                           << DescribeWindows();
}

void Veilpane::FocusLoginField(Point field) {
    ClickLoginPage(field);
    // The page takes the click some time after the window has the focus, and keys can
    // overtake it there: wait for the field's focus ring (gold left border).
    Point edge = OnLoginPage({kFieldLeft, field.y});
    bool ring = WaitUntil([&] {
        for (int x = edge.x - 1; x <= edge.x + 1; ++x)
            if (ColourDistance(X().Pixel(x, edge.y), kFocusRing) <= 40)
                return true;
        return false;
    });
    EXPECT_TRUE(ring) << "the login field at " << field.x << "," << field.y
                      << " shows no focus ring after a click on it; its edge is "
                      << ColourToString(X().Pixel(edge.x, edge.y));
}

void Veilpane::TypeText(const std::string& text) {
    for (char c : text)
        X().Key(KeySymFor(c));
}

bool Veilpane::TypeIntoLoginPage(XKeySym key, const std::vector<XKeySym>& modifiers,
                                 const std::string& released) {
    int from = LastSeq() + 1;
    X().Key(key, modifiers);
    return WaitForReport(
               "/client_login.html",
               [&](const Report& r) { return r.type == "keyup" && r.Get("key") == released; }, from,
               5s)
        .has_value();
}

void Veilpane::FillLoginField(Point field, const std::string& text) {
    FocusLoginField(field);
    // What the field may hold from before is selected and typed over. One key at a time,
    // each once the page has it: keys the page gets out of order type something else.
    int from = LastSeq() + 1;
    if (!TypeIntoLoginPage(XK_a, {XK_Control_L}, "Control")) {
        // A login page shown again from the browser's page cache may report nothing
        // (its report queue stalls); the keys still reach it.
        std::fprintf(stderr, "note: the login page reports no keys; typing \"%s\" unchecked\n",
                     text.c_str());
        for (char c : text) {
            X().Key(KeySymFor(c));
            std::this_thread::sleep_for(50ms);
        }
        return;
    }
    bool typed = true;
    for (size_t i = 0; typed && i < text.size(); ++i)
        typed = TypeIntoLoginPage(KeySymFor(text[i]), {}, text.substr(i, 1));
    EXPECT_TRUE(typed) << "the login page did not report all of \"" << text
                       << "\" typed; reports since:\n"
                       << Describe(ReportsOf("", from)) << "all reports:\n"
                       << Describe(ReportsOf(""));
}

void Veilpane::SignIn(const std::string& name, const std::string& password) {
    FillLoginField(kNameField, name);
    FillLoginField(kPasswordField, password);
    X().Key(XK_Return);
}

std::optional<XWindow> Veilpane::WaitForGameWindow(std::chrono::milliseconds timeout) {
    std::optional<XWindow> game;
    WaitUntil(
        [&] {
            for (Window w : GameWindows()) {
                if (X().Viewable(w))
                    game = w;
            }
            return game.has_value();
        },
        timeout);
    EXPECT_TRUE(game) << "no game window appeared; stderr:\n" << m_app->Stderr();
    return game;
}

bool Veilpane::WaitForLauncherShown(std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            Rect back = GeometryOf(m_back);
            return X().Viewable(m_back) && X().Viewable(m_fore) && GeometryOf(m_fore) == back;
        },
        timeout);
}

void Veilpane::Activate(XWindow w) {
    X().SendRootMessage(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
}

void Veilpane::Unmaximize(XWindow w) {
    X().SendRootMessage(w, "_NET_WM_STATE",
                        {0, long(X().Intern("_NET_WM_STATE_MAXIMIZED_VERT")),
                         long(X().Intern("_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
}

std::vector<Report> Veilpane::ReportsOf(const std::string& page, int fromSeq) {
    std::vector<Report> reports;
    json::Value all = m_demo->Reports();
    for (const json::Value& v : all.Items()) {
        Report r;
        r.value = v;
        r.type = r.Get("type");
        r.page = r.Get("page");
        const json::Value* seq = v.Find("seq");
        r.seq = seq && seq->IsNumber() ? int(seq->Number()) : 0;
        if ((page.empty() || r.page == page) && r.seq >= fromSeq)
            reports.push_back(std::move(r));
    }
    std::sort(reports.begin(), reports.end(),
              [](const Report& a, const Report& b) { return a.seq < b.seq; });
    return reports;
}

int Veilpane::LastSeq() {
    auto all = ReportsOf("");
    return all.empty() ? 0 : all.back().seq;
}

std::optional<Report> Veilpane::WaitForReport(const std::string& page,
                                              const std::function<bool(const Report&)>& test,
                                              int fromSeq, std::chrono::milliseconds timeout) {
    std::optional<Report> found;
    WaitUntil(
        [&] {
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

std::optional<Report> Veilpane::WaitForKeyDown(const std::string& page, const std::string& key,
                                               int fromSeq, std::chrono::milliseconds timeout) {
    return WaitForReport(
        page, [&](const Report& r) { return r.type == "keydown" && r.Get("key") == key; }, fromSeq,
        timeout);
}

void Veilpane::ExpectCleanExit() {
    auto code = m_app->WaitForExit(15s);
    ASSERT_TRUE(code.has_value()) << "still running; stderr:\n" << m_app->Stderr();
    EXPECT_EQ(*code, 0) << "stderr:\n" << m_app->Stderr();
    std::vector<pid_t> left = m_app->WaitForNoDescendants(10s);
    EXPECT_TRUE(left.empty()) << "left running:\n" << DescribeProcesses(left);
}

void Veilpane::CloseWithButtonAndExpectCleanExit() {
    Point close = CentreOf(kCloseRect);
    X().Click(close.x, close.y);
    ExpectCleanExit();
}

} // namespace vptest::e2e
