// A browser's web process dying under it: the page comes back a few times a minute,
// then the program stops trying and says so, and the window stays usable.
#include "faults/launcher_run.h"

#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vptest::faults {
namespace {

constexpr int kReloadsPerMinute = 3;
constexpr const char* kReloading = "stopped working; reloading it";
constexpr const char* kGaveUp = "not reloading it again";

enum class Browser { Launcher, Game };

struct CrashCase {
    const char* name;
    Browser browser;
    const char* page;    // the path whose load reports show the page coming back
    const char* address; // what stderr names
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class WebProcessCrash : public LauncherRun, public testing::WithParamInterface<CrashCase> {
protected:
    // The web process serving the page: the newest one, not one of those that served
    // the launcher before the game window opened.
    // It is taken once the set has stayed the same for a second: WebKit ends the whole
    // program when a web process it is still starting dies.
    std::optional<pid_t> ServingProcess(const std::vector<pid_t>& others) {
        auto candidates = [&] {
            std::vector<pid_t> found;
            for (pid_t pid : WebProcessesOfApp()) {
                if (std::find(others.begin(), others.end(), pid) == others.end())
                    found.push_back(pid);
            }
            return found;
        };
        std::vector<pid_t> seen = candidates();
        for (int second = 0; second < 15; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::vector<pid_t> now = candidates();
            if (!now.empty() && now == seen)
                return now.front();
            seen = now;
        }
        return std::nullopt;
    }

    // The program's own page in the window's browser: its Retry button.
    std::optional<Point> ProgramsPage(XWindow window) {
        if (GetParam().browser == Browser::Launcher)
            return RetryButtonInLauncher();
        Rect g = GeometryOf(window);
        return FindRetryButton(X().Capture(), {g.x, g.y}, g.width, g.height);
    }
};

TEST_P(WebProcessCrash, PageComesBackThenTheProgramGivesUpAndStaysUsable) {
    const CrashCase& c = GetParam();
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<pid_t> launcherProcesses;
    XWindow window = Back();
    if (c.browser == Browser::Game) {
        launcherProcesses = WebProcessesOfApp();
        FillSignInForm("alice", "secret");
        X().Key(XK_Return);
        auto game = WaitForGameWindow();
        ASSERT_TRUE(game) << "no game window after signing in; stderr:\n" << App().Stderr();
        window = *game;
    }
    ASSERT_TRUE(WaitForLoads(c.page, 1)) << c.page << " did not load";

    for (int crash = 1; crash <= kReloadsPerMinute + 1; ++crash) {
        SCOPED_TRACE("crash " + std::to_string(crash));
        auto victim = ServingProcess(launcherProcesses);
        ASSERT_TRUE(victim) << "no web process serves " << c.page << "; the program's processes:\n"
                            << DescribeProcesses(App().Descendants());
        // Counted at the kill: the page may still report its load while the set settles.
        int loads = Loads(c.page);
        ASSERT_EQ(kill(*victim, SIGKILL), 0);
        if (crash <= kReloadsPerMinute) {
            EXPECT_TRUE(WaitForLoads(c.page, loads + 1))
                << "the page did not come back after its web process was killed; stderr:\n"
                << App().Stderr();
            EXPECT_TRUE(WaitUntil([&] {
                return CountLines(App().Stderr(), kReloading) == crash &&
                       CountLines(App().Stderr(), c.address) >= crash;
            })) << "stderr does not say the page "
                << c.address << " is reloaded:\n"
                << App().Stderr();
        } else {
            EXPECT_TRUE(WaitUntil([&] { return CountLines(App().Stderr(), kGaveUp) == 1; }))
                << "stderr does not say the program gave up:\n"
                << App().Stderr();
            EXPECT_TRUE(WaitUntil([&] { return ProgramsPage(window).has_value(); }, 20s))
                << "the window does not show that the page stopped working";
            EXPECT_EQ(Loads(c.page), loads) << "the page came back after the program gave up";
        }
    }
    SaveScreenshot(X(), "gave-up");
    ASSERT_TRUE(App().Running()) << "stderr:\n" << App().Stderr();
    EXPECT_TRUE(X().Viewable(window));
    // The player may still ask for the page once more.
    if (auto retry = ProgramsPage(window)) {
        int loads = Loads(c.page);
        X().Click(retry->x, retry->y);
        EXPECT_TRUE(WaitForLoads(c.page, loads + 1)) << "Retry did not bring the page back";
    }

    if (c.browser == Browser::Game) {
        X().RequestClose(window);
        ASSERT_TRUE(WaitUntil([&] { return LauncherShown(); }))
            << "closing the game window did not bring the launcher back";
        EXPECT_TRUE(GameWindows().empty());
    }
    DragBothWindows(100, 60);
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Browsers, WebProcessCrash,
                         testing::Values(CrashCase{"Launcher", Browser::Launcher,
                                                   "/client_login.html", "/client_login.html"},
                                         CrashCase{"Game", Browser::Game, "/play",
                                                   "play?username=alice"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
