// Pages that try to write files, flood the default browser, lock the launcher with
// print requests or take the whole screen.
#include "hostile/hostile_run.h"

#include <X11/keysym.h>

#include <thread>

namespace vptest::hostile {
namespace {

constexpr const char* kPlanted = "veilpane-planted.txt";
constexpr const char* kKept = "the player's own file\n";

// Every file under the home folder with its contents, but for the program's own data,
// the caches and the default browser's log.
std::map<std::string, std::string> FilesUnder(const UserDirs& dirs,
                                              const std::filesystem::path& skip) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dirs.Home(), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path == dirs.DataHome() / "veilpane" || path == dirs.CacheHome() ||
            path == dirs.RuntimeDir()) {
            it.disable_recursion_pending();
            continue;
        }
        if (path != skip && !it->is_directory())
            files[path.lexically_relative(dirs.Home()).string()] = ReadFile(path);
    }
    return files;
}

class Downloads : public HostileRun {};

// Drive-by downloads (an attachment in a frame, a download link and a blob download
// clicked by script) under the name of a file already in the player's folders, and a
// click on a link to an attachment: nothing is written or replaced anywhere, and only
// the clicked one goes to the default browser.
TEST_F(Downloads, NothingIsWrittenAndOnlyAClickedOneGoesToTheDefaultBrowser) {
    WriteFile(Dirs().ConfigHome() / "user-dirs.dirs",
              "XDG_DOWNLOAD_DIR=\"" + (Dirs().Home() / "dl").string() + "\"\n");
    for (const auto& folder : {Dirs().Home(), Dirs().Home() / "Downloads", Dirs().Home() / "dl"})
        WriteFile(folder / kPlanted, kKept);
    Dirs().SetLoginUrl(Demo().Url("/test/hostile_downloads.html"));
    auto before = FilesUnder(Dirs(), m_openedLog);

    LaunchWithSettingsAsTheyAre();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/test/hostile_downloads.html", 1));
    ASSERT_TRUE(WaitUntil([&] { return Demo().GetCount("/test/attachment") >= 1; }))
        << "the page's frame never asked for its attachment";
    // What WebKit does with a download it is left to handle takes a moment.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(Opened().empty()) << "a download went to the default browser without a click: "
                                  << ReadFile(m_openedLog);

    Point in = InLoginPage();
    X().Click(in.x, in.y);
    ASSERT_TRUE(WaitUntil([&] { return !Opened().empty(); }))
        << "the clicked download did not go to the default browser; stderr:\n"
        << App().Stderr();
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(Opened().size(), 1u) << ReadFile(m_openedLog);
    EXPECT_NE(Opened()[0].find("via=click"), std::string::npos) << Opened()[0];

    auto after = FilesUnder(Dirs(), m_openedLog);
    for (const auto& [path, text] : after) {
        auto was = before.find(path);
        EXPECT_TRUE(was != before.end())
            << "a file was written: " << path << ": " << text.substr(0, 80);
        if (was != before.end()) {
            EXPECT_EQ(text, was->second) << path << " was changed";
        }
    }
    for (const auto& [path, text] : before)
        EXPECT_TRUE(after.count(path)) << path << " was deleted";

    std::string err = App().Stderr();
    EXPECT_EQ(CountLines(err, "not saving the download"), 1) << err;
    // One line for the burst of drive-by ones, whichever came first.
    EXPECT_EQ(CountLines(err, "ignored the download") +
                  CountLines(err, "not saving a download a page made"),
              1)
        << err;
    EXPECT_TRUE(App().Running());
    CloseWithButtonAndExpectCleanExit();
}

// ---------------------------------------------------------------------------

class Popups : public HostileRun {};

// A link that clicks itself all the time, and a hundred window.open() a click: one
// address per click reaches the default browser, four a minute in all, and each burst
// gives one line on stderr.
TEST_F(Popups, OneLaunchPerClickAndAFewAMinute) {
    Launch("/test/hostile_popups.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/test/hostile_popups.html", 1));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(Opened().empty()) << "self-clicking links reached the default browser:\n"
                                  << ReadFile(m_openedLog);

    constexpr int kClicks = 6;
    for (int click = 1; click <= kClicks; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        Point in = InLoginPage();
        X().Click(in.x, in.y);
        ASSERT_TRUE(WaitUntil([&] {
            return Demo().CountReports({{"type", "opened"}, {"clicks", std::to_string(click)}}) ==
                   1;
        })) << "the page did not see the click";
        size_t expected = std::min(click, 4);
        EXPECT_TRUE(WaitUntil([&] { return Opened().size() >= expected; }))
            << ReadFile(m_openedLog);
        // Whatever else the click would start has had its time.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(Opened().size(), expected) << ReadFile(m_openedLog);
    }
    std::string err = App().Stderr();
    int lines = CountLines(err, "ignored the new window");
    EXPECT_GE(lines, 1) << err;
    EXPECT_LE(lines, 1 + kClicks) << err;
    EXPECT_LE(err.size(), 8000u) << "stderr floods";
    CloseWithButtonAndExpectCleanExit();
}

// ---------------------------------------------------------------------------

enum class Close { WindowManager, Button };

struct PrintCase {
    const char* name;
    Close how;
};

void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintLoop : public HostileRun, public testing::WithParamInterface<PrintCase> {};

// A page that asks to print ten times a second shows no dialog, and the launcher
// closes as usual.
TEST_P(PrintLoop, ShowsNoDialogAndTheLauncherCloses) {
    Launch("/test/hostile_print.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/test/hostile_print.html", 1));
    EXPECT_TRUE(WaitUntil([&] {
        return Demo().CountReports({{"type", "printed"}}) >= 20;
    })) << "the page's print requests do not return";
    SaveScreenshot(X(), "printing");
    EXPECT_EQ(X().WindowsOf(App().Pid()).size(), 2u) << "a window other than the launcher's";
    if (GetParam().how == Close::WindowManager) {
        X().RequestClose(Back());
        ExpectCleanExit();
    } else {
        CloseWithButtonAndExpectCleanExit();
    }
}

// The game window, where the page may print once per click of the player, closes too.
TEST_F(HostileRun, PrintLoopInTheGameKeepsNoDialogUpAndTheWindowCloses) {
    auto game = OpenGameOn("/test/hostile_print.html?username=alice");
    ASSERT_TRUE(game);
    // Loaded once, in the game window: the launcher turns the game address away unrun.
    ASSERT_TRUE(WaitForLoads("/test/hostile_print.html", 1));
    EXPECT_TRUE(WaitUntil([&] {
        return Demo().CountReports({{"type", "printed"}}) >= 20;
    })) << "the page's print requests do not return";
    SaveScreenshot(X(), "printing");
    EXPECT_EQ(CountLines(App().Stderr(), "asked to print without a click"), 1) << App().Stderr();
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
        << "the game window did not close; windows: " << X().WindowsOf(App().Pid()).size();
    EXPECT_TRUE(GameWindows().empty());
    CloseWithButtonAndExpectCleanExit();
}

// F5 while the game's page waits on its alert: the alert goes and the page reloads, at
// the first press.
TEST_F(HostileRun, F5WithAnAlertOpenReloadsTheGameAtTheFirstPress) {
    const std::string page = "/test/game_alert.html";
    auto game = OpenGameOn(page + "?username=alice");
    ASSERT_TRUE(game);
    ASSERT_TRUE(WaitUntil([&] {
        return Demo().CountReports({{"type", "alerting"}}) == 1;
    })) << "the game page did not show its alert; it reported:\n"
        << Describe(ReportsOf(page));
    ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }));
    int before = Demo().GetCount(page);
    X().Key(XK_F5);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Demo().CountReports({{"type", "alerting"}}) == 2;
        },
        15s))
        << "one F5 did not reload the page; it was asked for " << Demo().GetCount(page) - before
        << " more times; stderr:\n"
        << App().Stderr();
    EXPECT_EQ(CountLines(App().Stderr(), "does not answer"), 0) << App().Stderr();
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the game window did not close";
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Closes, PrintLoop,
                         testing::Values(PrintCase{"CloseRequest", Close::WindowManager},
                                         PrintCase{"CloseButton", Close::Button}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

class Fullscreen : public HostileRun {};

// The sign-in page cannot take the screen: the fore window stays over its skin.
TEST_F(Fullscreen, RefusedOnTheSignInPage) {
    Launch("/test/hostile_fullscreen.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/test/hostile_fullscreen.html", 1));
    Rect back = GeometryOf(Back());
    Point in = InLoginPage();
    X().Click(in.x, in.y);
    ASSERT_TRUE(WaitUntil([&] {
        return Demo().CountReports({{"type", "fullscreen"}}) == 1;
    })) << "the page's request was never answered";
    // The window manager has had its time to act on a request.
    std::this_thread::sleep_for(1s);
    SaveScreenshot(X(), "after-request");
    EXPECT_EQ(GeometryOf(Back()), back);
    EXPECT_EQ(GeometryOf(Fore()), back) << "the fore window left its skin";
    CloseWithButtonAndExpectCleanExit();
}

// The game page may, and its window closes as usual afterwards.
TEST_F(Fullscreen, GrantedInTheGameWindow) {
    auto game = OpenGameOn("/test/hostile_fullscreen.html?username=alice");
    ASSERT_TRUE(game);
    // Loaded once, in the game window: the launcher turns the game address away unrun.
    ASSERT_TRUE(WaitForLoads("/test/hostile_fullscreen.html", 1));
    Rect g = GeometryOf(*game);
    X().Click(g.x + g.width / 2, g.y + g.height / 2);
    ASSERT_TRUE(WaitUntil([&] {
        return Demo().CountReports({{"type", "fullscreen"}}) == 1;
    })) << "the page's request was never answered";
    EXPECT_EQ(Demo().CountReports({{"type", "fullscreen"}, {"granted", "true"}}), 1);
    EXPECT_TRUE(WaitUntil([&] { return GeometryOf(*game) == X().ScreenRect(); }))
        << "the game window is " << ToString(GeometryOf(*game));
    SaveScreenshot(X(), "game-fullscreen");
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the launcher did not come back";
    // WebKit once crashed a few seconds after a view that had been full screen went.
    std::this_thread::sleep_for(5s);
    ASSERT_TRUE(App().Running()) << "the program ended after the game window closed; stderr:\n"
                                 << App().Stderr();
    CloseWithButtonAndExpectCleanExit();
}

} // namespace
} // namespace vptest::hostile
