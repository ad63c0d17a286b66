// The support library itself, so that a failing window or end-to-end test points at
// the program and not at its harness.
#include "support/demo_platform.h"
#include "support/json.h"
#include "support/launcher_layout.h"
#include "support/process.h"
#include "support/skin.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace vptest {
namespace {

// The shell prints "unset" when VPTEST_B is missing altogether and nothing when it is merely
// empty, so a nullopt entry has to remove the variable, not blank it.
TEST(SupportProcess, ExitCodeOutputAndEnvironment) {
    Process p({"sh", "-c", "echo out; echo \"err $VPTEST_A${VPTEST_B-unset}\" >&2; exit 3"},
              {{"VPTEST_A", "set-"}, {"VPTEST_B", std::nullopt}});
    EXPECT_EQ(p.WaitForExit(10s), 3);
    EXPECT_EQ(p.Stdout(), "out\n");
    EXPECT_EQ(p.Stderr(), "err set-unset\n");
}

TEST(SupportProcess, SignalGivesShellStyleCodeAndKillEndsDescendants) {
    Process p({"sh", "-c", "sleep 60 & sleep 60 & wait"});
    // The shell may start its two sleeps after the constructor has returned, so their number is
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return p.Descendants().size() == 2; }))
        << DescribeProcesses(p.Descendants());
    // The shell waits for sleeps of a minute, so a 50 ms wait has to time out, which is reported
    // as no value.
    EXPECT_FALSE(p.WaitForExit(50ms).has_value());
    p.Kill();
    // A death by signal reads as 128 plus its number, as in a shell: SIGTERM is 15, so 143.
    EXPECT_EQ(p.ExitCode(), 128 + SIGTERM);
    EXPECT_TRUE(p.Descendants().empty());
}

TEST(SupportProcess, OrphansInItsSessionStillCount) {
    // The child leaves a grandchild behind whose parent is gone.
    Process p({"sh", "-c", "sleep 60 >/dev/null 2>&1 & exit 0"});
    // The sleep has its output sent to /dev/null, so it does not hold the shell's stdout and
    // stderr open after the shell has exited.
    EXPECT_EQ(p.WaitForExit(10s), 0);
    std::vector<pid_t> left = p.Descendants();
    EXPECT_EQ(left.size(), 1u);
    p.Kill();
    EXPECT_TRUE(p.WaitForNoDescendants(5s).empty());
}

// A process counts as gone when its stat text has no closing bracket or shows state Z, a zombie
// not yet reaped. The state follows the name in brackets, and a name may hold brackets itself, so
// the last one is searched for: in "42 (a) b) Z 1" the Z is two places after it.
bool Gone(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

TEST(SupportProcess, DiesWithATestProcessThatEndsWithoutCleaningUp) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // A test that a timeout kills runs no destructors.
        auto* p = new Process({"sleep", "60"});
        // The pid goes to the outer test as raw bytes through the pipe, since the fork's memory is
        // not shared with it.
        pid_t pid = p->Pid();
        (void)!write(fds[1], &pid, sizeof pid);
        // _exit skips destructors and exit handlers, so nothing in this process gets to stop the
        // sleep.
        _exit(0);
    }
    pid_t child = 0;
    ASSERT_EQ(read(fds[0], &child, sizeof child), ssize_t(sizeof child));
    close(fds[0]);
    close(fds[1]);
    // Reaps the fork. From here on its sleep has no starter left and is expected to disappear
    // without further help.
    waitpid(test, nullptr, 0);
    EXPECT_TRUE(WaitUntil([&] { return Gone(child); })) << DescribeProcess(child);
}

// The layout the tests click by is the one the program's pictures have.
TEST(SupportLayout, FitsTheSkinAndTheButtonStrips) {
    const std::string png = std::string(VEILPANE_SOURCE_DIR) + "/res/png/";
    PngPixels skin = ReadPng(png + "skin.png");
    EXPECT_EQ(skin.width, kSkinWidth);
    EXPECT_EQ(skin.height, kSkinHeight);
    for (auto [file, rect] :
         {std::pair{"minimize.png", kMinimizeRect}, {"close.png", kCloseRect}}) {
        PngPixels strip = ReadPng(png + file);
        // A button 25 pixels wide needs a picture 100 wide, because Strip finds a frame's width by
        // dividing by four.
        EXPECT_EQ(strip.width, rect.width * 4) << file << " is not four frames of the button";
        EXPECT_EQ(strip.height, rect.height) << file;
        EXPECT_LE(rect.x + rect.width, kSkinWidth) << file;
    }
    EXPECT_LE(kBrowserRect.x + kBrowserRect.width, kSkinWidth);
    EXPECT_LE(kBrowserRect.y + kBrowserRect.height, kSkinHeight);
}

TEST(SupportJson, ParsesWhatTheServerWrites) {
    auto v = json::Parse(R"([{"type":"key","key":"F5","n":3,"ok":true},
                             {"type":"key","key":"\u00e9\ud83d\ude00\n","x":null},
                             {"type":"load","nested":{"a":[1,2]}}])");
    ASSERT_TRUE(v.has_value());
    // Every listed member has to match, so adding the key narrows two reports to one. Values are
    // compared as text: the number 3 matches "3" and true matches "true".
    EXPECT_EQ(json::CountMatching(*v, {{"type", "key"}}), 2);
    EXPECT_EQ(json::CountMatching(*v, {{"type", "key"}, {"key", "F5"}}), 1);
    EXPECT_EQ(json::CountMatching(*v, {{"n", "3"}, {"ok", "true"}}), 1);
    EXPECT_EQ(json::CountMatching(*v, {{"key", "é😀\n"}}), 1);
    EXPECT_EQ(json::CountMatching(*v, {{"type", "none"}}), 0);
    // Each input is broken in its own way: empty, unclosed, a missing value, a trailing comma, an
    // open string, text after the end, a cut-off word.
    for (const char* bad : {"", "[", "{\"a\":}", "[1,]", "\"open", "[1] 2", "tru"})
        EXPECT_FALSE(json::Parse(bad).has_value()) << bad;
}

TEST(SupportDemoPlatform, ReportsCanBePostedCountedAndCleared) {
    DemoPlatform demo;
    ASSERT_GT(demo.Port(), 0);
    HttpResponse login = demo.Get("/client_login.html");
    EXPECT_EQ(login.status, 200);
    EXPECT_NE(login.body.find("<html"), std::string::npos);
    EXPECT_EQ(demo.Get("/no-such-page").status, 404);

    EXPECT_EQ(demo.Post("/report", R"({"type":"probe","key":"Escape","page":"/t"})").status, 204);
    EXPECT_EQ(demo.Post("/report", R"({"type":"probe","key":"F5","page":"/t"})").status, 204);
    EXPECT_EQ(demo.CountReports({{"type", "probe"}}), 2);
    EXPECT_EQ(demo.CountReports({{"type", "probe"}, {"key", "F5"}}), 1);
    // The login page was fetched above, so its count is at least 1.
    EXPECT_GE(demo.GetCount("/client_login.html"), 1);

    demo.ClearReports();
    EXPECT_EQ(demo.CountReports({{"type", "probe"}}), 0);
}

// What the benchmark reads: its own reader turned "\n" into "n".
TEST(SupportDemoPlatform, ReportsReadBackWithTheirEscapes) {
    DemoPlatform demo;
    // The raw string sends the backslashes as they stand, so decoding the escapes is left to the
    // reader. The number 1348 has to read back as the text "1348".
    EXPECT_EQ(
        demo.Post("/report", R"({"type":"key","key":"a\nb\"c\\d\u00e9","innerWidth":1348})").status,
        204);
    json::Value reports = ReadReports(HttpClient(demo.Port()));
    ASSERT_EQ(reports.Items().size(), 1u);
    EXPECT_EQ(reports.Items()[0].Find("key")->Text(), "a\nb\"c\\d\u00e9");
    EXPECT_EQ(reports.Items()[0].Find("innerWidth")->Text(), "1348");
    // The one fetch counted here is the one ReadReports made above.
    EXPECT_EQ(ReadGetCount(HttpClient(demo.Port()), "/reports"), 1);
    EXPECT_EQ(ReadGetCount(HttpClient(1), "/reports"), std::nullopt) << "nothing listens on port 1";
}

TEST(SupportXSession, ServerWindowManagerAndCompositorStartAndGo) {
    {
        // The inner block ends this session before the second one starts.
        XSession session({.windowManager = true, .compositor = true});
        XClient& x = session.X();
        EXPECT_TRUE(x.HasWindowManager());
        EXPECT_TRUE(x.HasCompositor());
        EXPECT_EQ(x.ScreenRect(), (Rect{0, 0, 1920, 1080}));
        EXPECT_EQ(x.WorkArea(), (Rect{0, 0, 1920, 1080}));
        // The compositor paints the root from its pixmap; wait for its first frame.
        EXPECT_TRUE(WaitUntil([&] { return x.Pixel(960, 540) == XSession::kRootColour; }))
            << ColourToString(x.Pixel(960, 540));
        // The panel takes its height off the top of the work area: y becomes 40 and the height
        // 1080 - 40 = 1040.
        x.CreateTopPanel(40);
        EXPECT_TRUE(WaitUntil([&] {
            return x.WorkArea() == (Rect{0, 40, 1920, 1040});
        })) << ToString(x.WorkArea());
    }
    // A second session right after the first gets a display of its own and a bare root.
    XSession bare;
    EXPECT_FALSE(bare.X().HasWindowManager());
    EXPECT_FALSE(bare.X().HasCompositor());
    EXPECT_EQ(bare.X().Pixel(5, 5), XSession::kRootColour);
}

} // namespace
} // namespace vptest
