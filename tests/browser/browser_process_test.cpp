// The browser control across processes: the fixture program shows the browser test
// dialog on a demo platform page, under openbox on an X server of the test's own.
#include "browser/browser_dialog.h"

#include "support/demo_platform.h"
#include "support/shots.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using vptest::WaitUntil;

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One run of the fixture with the login browser on this address.
class FixtureRun {
public:
    FixtureRun(vptest::XSession& session, const vptest::UserDirs& dirs, const std::string& url)
        : m_session(session), m_process(std::vector<std::string>{VEILPANE_BROWSER_FIXTURE, url},
                                        dirs.EnvironmentFor(session)) {}

    vptest::Process& Process() { return m_process; }

    std::optional<vptest::XWindow> Window() {
        return m_session.X().WaitForPid(m_process.Pid(), 20s);
    }

    // The web processes it started.
    std::vector<pid_t> WebProcesses() const {
        return vptest::WebProcesses(m_process.Descendants());
    }

    // Closes the dialog the way a window manager asks, and waits for a clean exit.
    void Close() {
        auto window = Window();
        ASSERT_TRUE(window) << "no window of the fixture";
        m_session.X().RequestClose(*window);
        std::optional<int> code = m_process.WaitForExit(20s);
        ASSERT_TRUE(code) << "the fixture did not exit after its window was closed";
        EXPECT_EQ(*code, 0) << m_process.Stderr();
        EXPECT_EQ(m_process.WaitForNoDescendants(10s), std::vector<pid_t>{})
            << "left behind: " << vptest::DescribeProcesses(m_process.Descendants());
    }

private:
    vptest::XSession& m_session;
    vptest::Process m_process;
};

class BrowserProcess : public testing::Test {
protected:
    vptest::XSession m_session{vptest::XSessionOptions{.windowManager = true}};
    vptest::DemoPlatform m_platform;
};

// The web context keeps its cookies in the user's data folder: a cookie the page set in
// one run goes with the request of the next, and not with a run of another user's folders.
TEST_F(BrowserProcess, CookieSetInOneRunIsSentInTheNext) {
    vptest::UserDirs dirs;
    std::string url = m_platform.Url("/test/cookie");
    auto had = [&](const char* value) {
        return m_platform.CountReports({{"type", "cookie"}, {"had", value}});
    };
    {
        FixtureRun first(m_session, dirs, url);
        ASSERT_TRUE(WaitUntil([&] { return had("false") == 1; }, 20s, 100ms))
            << first.Process().Stderr();
        first.Close();
    }
    {
        FixtureRun second(m_session, dirs, url);
        EXPECT_TRUE(WaitUntil([&] { return had("true") == 1; }, 20s, 100ms))
            << "the second run did not send the cookie\n"
            << second.Process().Stderr();
        second.Close();
    }
    vptest::UserDirs otherDirs;
    FixtureRun other(m_session, otherDirs, url);
    EXPECT_TRUE(WaitUntil([&] { return had("false") == 2; }, 20s, 100ms))
        << "a run with fresh folders did not load the page without the cookie";
    EXPECT_EQ(had("true"), 1);
    other.Close();
}

// A dead web process must not leave a dead page: the page is loaded again and standard
// error says so, three times within a minute; the fourth time the view shows a page that
// says to reopen the window instead of reloading for ever.
TEST_F(BrowserProcess, KilledWebProcessReloadsThePageAFewTimesAMinute) {
    vptest::UserDirs dirs;
    std::string url = m_platform.Url("/test/colors.html");
    FixtureRun run(m_session, dirs, url);
    auto loads = [&] {
        return m_platform.CountReports({{"type", "load"}, {"page", "/test/colors.html"}});
    };
    ASSERT_TRUE(WaitUntil([&] { return loads() == 1; }, 20s, 100ms)) << run.Process().Stderr();

    const std::string reloading = "the page " + url + " stopped working; reloading it";
    for (int kill = 1; kill <= 3; ++kill) {
        std::vector<pid_t> web = run.WebProcesses();
        ASSERT_FALSE(web.empty()) << "no web process among "
                                  << vptest::DescribeProcesses(run.Process().Descendants());
        for (pid_t pid : web)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(WaitUntil([&] { return loads() == kill + 1; }, 20s, 100ms))
            << "kill " << kill << ": the page was not loaded again";
        EXPECT_TRUE(
            WaitUntil([&] { return Occurrences(run.Process().Stderr(), reloading) == kill; }, 10s))
            << "kill " << kill << ", standard error:\n"
            << run.Process().Stderr();
    }

    for (pid_t pid : run.WebProcesses())
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntil(
        [&] { return run.Process().Stderr().find("not reloading it again") != std::string::npos; },
        10s))
        << run.Process().Stderr();
    EXPECT_EQ(Occurrences(run.Process().Stderr(), reloading), 3);

    // The program's page that says so is dark where the page under test was magenta.
    auto window = run.Window();
    ASSERT_TRUE(window);
    auto origin = m_session.X().Geometry(*window);
    ASSERT_TRUE(origin);
    const RECT& r = CBrowserTestDialog::kLoginRect;
    int x = origin->x + (r.left + r.right) / 2, y = origin->y + r.top + 10;
    EXPECT_TRUE(WaitUntil(
        [&] { return vptest::ColourDistance(m_session.X().Pixel(x, y), 0x0f0c1a) <= 8; }, 10s))
        << "at " << x << "," << y << ": " << vptest::ColourToString(m_session.X().Pixel(x, y));
    vptest::SaveScreenshot(m_session.X());
    EXPECT_EQ(loads(), 4);
    run.Close();
}

} // namespace
