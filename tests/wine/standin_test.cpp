// The Windows build with a browser control that shows a page: the stand-in of
// tests/wine/standin in place of Wine's own, which renders nothing. What the page was
// given and asked is in the stand-in's log.
#include "wine/standin_prefix.h"
#include "wine/wine_fixture.h"

#include <X11/keysym.h>

#include <algorithm>

namespace vptest {
namespace {

namespace fs = std::filesystem;

// The stand-in's parts, in its page's pixels, and the page's place in the skin.
constexpr int kPageX = 585, kPageY = 169;
struct PartPlace {
    int x, y;
};
constexpr PartPlace kAccount{12 + 120, 32 + 12};
constexpr PartPlace kButton{12 + 50, 96 + 14};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Where the first line that starts with prefix is, or the end.
size_t Find(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    }
    return lines.size();
}

std::string Describe(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += "  " + line + "\n";
    return out;
}

class WineStandIn : public WineLauncher {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WineLauncher::SetUp());
        ASSERT_TRUE(fs::exists(VEILPANE_WIN32_STANDIN))
            << VEILPANE_WIN32_STANDIN << " is missing: build it with scripts/build-windows";
        std::string why;
        ASSERT_TRUE(RegisterStandInBrowser(kWinePrefix, VEILPANE_WIN32_STANDIN, &why)) << why;
        m_log = fs::path(m_folder.Path()) / "standin.log";
    }

    void TearDown() override {
        WineLauncher::TearDown();
        std::string why;
        EXPECT_TRUE(UnregisterStandInBrowser(kWinePrefix, &why)) << why;
    }

    // The launcher over the stand-in, whose Sign in goes to the demo platform's game.
    void StartWithPage(const std::string& loginPath = "/client_login.html",
                       Environment extra = {}) {
        m_session =
            std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
        m_demo = std::make_unique<DemoPlatform>();
        std::string game =
            "http://s1.localhost:" + std::to_string(m_demo->Port()) + "/play?username={account}";
        for (const auto& [name, value] : StandInEnvironment(m_log, game))
            extra.try_emplace(name, value);
        m_login = m_demo->Url(loginPath);
        ASSERT_NO_FATAL_FAILURE(Start(m_login, extra));
    }

    std::vector<std::string> Log(int control = 1) { return ReadStandInLog(m_log, control); }
    bool WaitForLog(const std::string& line, int control = 1,
                    std::chrono::milliseconds timeout = 10s) {
        return WaitUntil([&] { return Has(Log(control), line); }, timeout);
    }

    // A point of the page on screen.
    int PageX(int x) { return Geometry().x + kPageX + x; }
    int PageY(int y) { return Geometry().y + kPageY + y; }

    void Type(const std::string& text) {
        for (char c : text)
            X().Key(XKeySym(c));
    }

    TempDir m_folder;
    fs::path m_log;
    std::string m_login;
};

TEST_F(WineStandIn, APlayerSignsInByMouseAndKeyboardPlaysAndComesBackToTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(StartWithPage());
    ASSERT_TRUE(WaitForLog("DocumentComplete " + m_login)) << Describe(Log());
    Rect launcher = Geometry();
    // The program's placement and silence reach the control.
    EXPECT_TRUE(Has(Log(), "Silent 1")) << Describe(Log());

    // A click puts the caret in the page's field: nothing of the dialog covers it.
    X().Click(PageX(kAccount.x), PageY(kAccount.y));
    ASSERT_TRUE(WaitForLog("focus account")) << Describe(Log());
    Type("tester");
    EXPECT_TRUE(WaitForLog("text account tester")) << Describe(Log());

    // Tab and Shift+Tab move between the page's fields, through the control's accelerators.
    X().Key(XK_Tab);
    EXPECT_TRUE(WaitForLog("focus password")) << Describe(Log());
    X().Key(XK_Tab, {XK_Shift_L});
    size_t back = Find(Log(), "focus password");
    EXPECT_TRUE(WaitUntil([&] { return Find(Log(), "focus account", back) < Log().size(); }))
        << Describe(Log());

    // Copy from one field, paste into the other.
    X().Key(XK_a, {XK_Control_L});
    X().Key(XK_c, {XK_Control_L});
    EXPECT_TRUE(WaitForLog("copy account tester")) << Describe(Log());
    X().Key(XK_Tab);
    X().Key(XK_v, {XK_Control_L});
    EXPECT_TRUE(WaitForLog("text password tester")) << Describe(Log());
    for (const char* key : {"TranslateAccelerator 0100 09", "TranslateAccelerator 0100 43",
                            "TranslateAccelerator 0100 56"})
        EXPECT_LT(Find(Log(), key), Log().size()) << key << " never reached the control:\n"
                                                  << Describe(Log());

    // Enter in the page signs in, and does not close the launcher.
    X().Key(XK_Return);
    std::string game =
        "http://s1.localhost:" + std::to_string(m_demo->Port()) + "/play?username=tester";
    auto window = X().WaitForWindow(
        [&](XWindow w) { return X().Title(w) == "Orlandel s1 (F5刷新页面)" && X().Viewable(w); },
        20s);
    ASSERT_TRUE(window) << "no game window; stderr:\n" << m_app->Stderr() << Describe(Log());
    EXPECT_TRUE(WaitForLog("Navigate " + game, 2)) << Describe(Log(2));
    Rect area = X().WorkArea();
    EXPECT_TRUE(WaitUntil([&] {
        Rect g = X().Geometry(*window).value_or(Rect{});
        return g.x == area.x && g.width == area.width;
    })) << "the game window is not maximized";
    EXPECT_TRUE(Stacking().size() == 1) << "the launcher still shows beside the game";
    EXPECT_TRUE(WaitForLog("GoBack")) << "the launcher's page did not go back:\n"
                                      << Describe(Log());

    // Closing the game brings the launcher back where it was.
    X().RequestClose(*window);
    EXPECT_TRUE(WaitUntil([&] { return !X().Exists(*window) || !X().Viewable(*window); }));
    EXPECT_TRUE(WaitUntil([&] { return Stacking().size() == 2 && Geometry() == launcher; }))
        << "the launcher is at " << ToString(Geometry()) << ", was at " << ToString(launcher);
    EXPECT_TRUE(WaitForSkinOnScreen());

    // The player clicks the close button once it shows again.
    FramePixel closeFrame = DistinctFramePixel(kClose);
    ASSERT_GE(closeFrame.x, 0);
    EXPECT_TRUE(WaitForPixel(launcher.x + kClose.x + closeFrame.x,
                             launcher.y + kClose.y + closeFrame.y, closeFrame.frames[0]))
        << "the close button does not show again";
    X().Click(launcher.x + kClose.x + 12, launcher.y + kClose.y + 12);
    std::optional<int> code = m_app->WaitForExit(20s);
    if (!code)
        SaveScreenshot(X(), "still-open");
    ASSERT_TRUE(code) << "the launcher did not end; stderr:\n" << m_app->Stderr();
    EXPECT_EQ(*code, 0) << m_app->Stderr();

    // Each control was closed while its window stood, and cut off only then.
    for (int control : {1, 2}) {
        std::vector<std::string> log = Log(control);
        size_t closed = Find(log, "Close"), destroyed = Find(log, "window destroyed");
        EXPECT_LT(Find(log, "InPlaceDeactivate"), destroyed) << "control " << control << ":\n"
                                                             << Describe(log);
        EXPECT_LT(closed, log.size()) << Describe(log);
        EXPECT_LT(Find(log, "SetClientSite null"), Find(log, "Unadvise")) << Describe(log);
        EXPECT_FALSE(Has(log, "window destroyed while active")) << Describe(log);
        EXPECT_LT(Find(log, "released"), log.size()) << Describe(log);
    }
    // What was copied is rendered for later pastes as the program ends.
    EXPECT_LT(Find(Log(), "clipboard rendered"), Log().size()) << Describe(Log());
}

TEST_F(WineStandIn, AFailedLoadShowsTheProgramsOwnPageAndIsTriedAgainByItself) {
    ASSERT_NO_FATAL_FAILURE(
        StartWithPage("/client_login.html?fail=1", {{"VEILPANE_TRACE_CONTROLS", "1"}}));
    // The failure is the container's to show: not the control's page, not the program's.
    ASSERT_TRUE(WaitUntil([&] { return Find(Log(), "NavigateError " + m_login) < Log().size(); }))
        << Describe(Log());
    std::vector<std::string> log = Log();
    size_t failed = Find(log, "NavigateError " + m_login);
    EXPECT_NE(log[failed].find("cancelled"), std::string::npos) << log[failed];
    EXPECT_FALSE(Has(log, "error page shown")) << Describe(log);
    EXPECT_TRUE(WaitForLog("Navigate about:blank")) << Describe(Log());
    EXPECT_TRUE(WaitUntil([&] { return Find(Log(), "document write") < Log().size(); }))
        << Describe(Log());
    EXPECT_TRUE(WaitUntil([&] {
        return m_app->Stderr().find("cannot load " + m_login) != std::string::npos;
    })) << m_app->Stderr();

    // Two seconds later the address is asked for again, and now it loads.
    EXPECT_TRUE(WaitUntil(
        [&] { return Find(Log(), "Navigate " + m_login, failed + 1) < Log().size(); }, 10s))
        << Describe(Log());
    EXPECT_TRUE(WaitForLog("DocumentComplete " + m_login)) << Describe(Log());
    // The program never heard of the blank page the error page was written into.
    for (const std::string& line : LinesWith(m_app->Stderr(), "control 1028: event "))
        EXPECT_EQ(line.find("about:blank"), std::string::npos) << line;
}

// An HTTP status of a failed load: the platform down, or a page of the server's own.
struct AnswerCase {
    const char* name;
    int status;
    bool ours;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class WineStandInAnswers : public WineStandIn, public testing::WithParamInterface<AnswerCase> {};

TEST_P(WineStandInAnswers, AServerErrorIsThePlatformDownAndOtherStatusesTheServersPage) {
    const AnswerCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        StartWithPage("/client_login.html?fail=1&answer=" + std::to_string(c.status)));
    ASSERT_TRUE(WaitUntil([&] { return Find(Log(), "NavigateError " + m_login) < Log().size(); }))
        << Describe(Log());
    ASSERT_TRUE(WaitForLog("DocumentComplete " + m_login, 1, 15s)) << Describe(Log());
    std::vector<std::string> log = Log();
    const std::string& failed = log[Find(log, "NavigateError " + m_login)];
    EXPECT_EQ(failed.find("cancelled") != std::string::npos, c.ours) << failed;
    EXPECT_EQ(Has(log, "Navigate about:blank"), c.ours) << Describe(log);
    EXPECT_EQ(Has(log, "error page shown"), !c.ours) << Describe(log);
    EXPECT_EQ(m_app->Stderr().find("cannot load " + m_login + " (server-error") !=
                  std::string::npos,
              c.ours)
        << m_app->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Statuses, WineStandInAnswers,
                         testing::Values(AnswerCase{"ServiceUnavailable", 503, true},
                                         AnswerCase{"BadGateway", 502, true},
                                         AnswerCase{"NotFound", 404, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineStandIn, TheErrorPagesRetryTriesAtOnceAndKeepsThePage) {
    // Three failures: the third waits 8 s, and Retry does not.
    ASSERT_NO_FATAL_FAILURE(StartWithPage(
        "/client_login.html?fail=3", {{"VEILPANE_STANDIN_SUBMIT_URL", "about:veilpane-retry"}}));
    auto failures = [&] {
        std::vector<std::string> log = Log();
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind("NavigateError " + m_login, 0) == 0;
        });
    };
    ASSERT_TRUE(WaitUntil([&] { return failures() == 3; }, 15s)) << Describe(Log());
    ASSERT_TRUE(WaitUntil([&] {
        return Log().back().rfind("document write", 0) == 0 || Log().back() == "document close";
    })) << Describe(Log());
    size_t shown = Log().size();
    X().Click(PageX(kButton.x), PageY(kButton.y));
    // The page's Retry is cancelled as a navigation, and the address is asked for at once.
    EXPECT_TRUE(
        WaitUntil([&] { return Has(Log(), "BeforeNavigate2 about:veilpane-retry cancelled"); }, 3s))
        << Describe(Log());
    EXPECT_TRUE(WaitUntil([&] { return Has(Log(), "DocumentComplete " + m_login); }, 3s))
        << Describe(Log());
    std::vector<std::string> log = Log();
    for (size_t i = shown; i < log.size(); ++i)
        EXPECT_EQ(log[i].find("NavigateComplete2 about:veilpane-retry"), std::string::npos);
}

TEST_F(WineStandIn, NewWindowsGoToTheDefaultBrowserForWebAddressesOnly) {
    // The default browser is a script of ours that notes what it was asked to open.
    fs::path bin = fs::path(m_folder.Path()) / "bin";
    fs::create_directories(bin);
    fs::path asked = fs::path(m_folder.Path()) / "opened";
    WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + asked.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ASSERT_NO_FATAL_FAILURE(StartWithPage(
        "/client_login.html?popup=https%3A%2F%2Fshop.example%2Foffer", {{"PATH", path}}));
    ASSERT_TRUE(WaitUntil([&] { return Find(Log(), "NewWindow3 ") < Log().size(); }))
        << Describe(Log());
    EXPECT_TRUE(WaitForLog("new window cancelled")) << Describe(Log());
    EXPECT_FALSE(Has(Log(), "new window opened")) << Describe(Log());
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(asked).find("https://shop.example/offer") != std::string::npos; },
        20s))
        << "the default browser was not asked; it got \"" << ReadFile(asked) << "\"\n"
        << m_app->Stderr();
}

TEST_F(WineStandIn, NewWindowsForOtherAddressesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(StartWithPage("/client_login.html?popup=file%3A%2F%2F%2Fetc%2Fpasswd"));
    EXPECT_TRUE(WaitForLog("new window cancelled")) << Describe(Log());
    EXPECT_TRUE(WaitUntil([&] {
        return m_app->Stderr().find("ignored a new window for file:///etc/passwd") !=
               std::string::npos;
    })) << m_app->Stderr();
}

// The launcher's fore window has no colour key: its shape is its controls.
TEST_F(WineStandIn, PagePixelsOfTheKeyColourStayAndTheButtonsEdgesBlendWithTheSkin) {
    ASSERT_NO_FATAL_FAILURE(StartWithPage("/client_login.html?background=00ff00"));
    ASSERT_TRUE(WaitUntil([&] { return Find(Log(), "DocumentComplete ") < Log().size(); }))
        << Describe(Log());
    // A pure green pixel of the page shows as the page paints it and takes a click.
    Rect before = Geometry();
    int x = PageX(400), y = PageY(250);
    EXPECT_TRUE(WaitForPixel(x, y, 0x00FF00)) << ColourToString(X().Pixel(x, y));
    X().Click(x, y);
    EXPECT_TRUE(WaitForLog("mouse WM_LBUTTONDOWN page")) << Describe(Log());
    EXPECT_EQ(Geometry(), before) << "a click on the page moved the launcher";

    // The strip's half-transparent pixels lie over the skin, as the picture was drawn.
    Picture shot = SaveScreenshot(X());
    PngPixels strip = ReadPng(std::string(VEILPANE_SOURCE_DIR) + "/res/png/minimize.png");
    ASSERT_GT(strip.width, 0);
    int checked = 0;
    for (int py = 0; py < strip.height; ++py) {
        for (int px = 0; px < strip.width / 4; ++px) {
            uint32_t s = strip.argb[size_t(py) * size_t(strip.width) + size_t(px)];
            uint32_t a = s >> 24;
            SkinPixel under = Skin().At(kMinimize.x + px, kMinimize.y + py);
            if (a < 30 || a > 225 || under.alpha != 255)
                continue;
            uint32_t expected = 0;
            for (int shift : {0, 8, 16}) {
                uint32_t channel = ((s >> shift) & 0xFF) +
                                   ((under.premultiplied >> shift) & 0xFF) * (255 - a) / 255;
                expected |= std::min<uint32_t>(channel, 255) << shift;
            }
            uint32_t seen = shot.At(before.x + kMinimize.x + px, before.y + kMinimize.y + py);
            EXPECT_LE(ColourDistance(seen, expected), 8)
                << "minimize strip pixel " << px << "," << py << " (alpha " << a << ") shows "
                << ColourToString(seen) << ", expected " << ColourToString(expected);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

// The game window on its own, over the stand-in.
class WineStandInGame : public WineStandIn {
protected:
    void StartGame(const std::string& zoom = {}) {
        m_session =
            std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
        m_url = "http://s1.localhost:47810/play?username=tester";
        fs::create_directories(StateFile().parent_path());
        fs::remove(StateFile());
        if (!zoom.empty())
            WriteFile(StateFile(), "[zoom]\ns1.localhost=" + zoom + "\n");
        m_app = std::make_unique<Process>(std::vector<std::string>{"wine", kWineGameProbe, m_url},
                                          AppEnvironment(StandInEnvironment(m_log)));
        auto window = X().WaitForWindow(
            [&](XWindow w) { return X().Title(w).rfind("Orlandel", 0) == 0 && X().Viewable(w); },
            60s);
        ASSERT_TRUE(window) << "no game window appeared; stderr:\n" << m_app->Stderr();
        m_back = *window;
        ASSERT_TRUE(WaitForLog("DocumentComplete " + m_url)) << Describe(Log());
    }
    std::string m_url;
};

TEST_F(WineStandInGame, ASavedZoomIsAppliedOnceThePageHasADocument) {
    ASSERT_NO_FATAL_FAILURE(StartGame("125"));
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::string> log = Log();
        return Find(log, "zoom 125", Find(log, "DocumentComplete " + m_url)) < log.size();
    })) << Describe(Log());
}

TEST_F(WineStandInGame, RightClicksNeverReachThePageAndLeaveNoKeyHeld) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    Rect g = Geometry();
    int x = g.x + g.width / 2, y = g.y + g.height / 2;
    X().Click(x, y);
    ASSERT_TRUE(WaitForLog("focus page")) << Describe(Log());
    // One right click, then a double one.
    X().Click(x, y, 3);
    X().Click(x, y, 3);
    X().Click(x, y, 3);
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::string> log = Log();
        return std::count_if(log.begin(), log.end(), [](const std::string& l) {
                   return l.rfind("key WM_KEYUP 20", 0) == 0;
               }) >= 6;
    })) << "Space was not pressed and released for each right press and release:\n"
        << Describe(Log());
    std::vector<std::string> log = Log();
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("WM_RBUTTON"), std::string::npos) << "the page saw " << line;
        // The keyboard's own state never has Space down.
        EXPECT_NE(line, "space down");
    }
}

} // namespace
} // namespace vptest
