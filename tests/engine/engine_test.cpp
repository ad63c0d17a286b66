// A launcher whose browser engine cannot be opened: the skin and its buttons still
// work, one line on standard error says what is wrong and what to do, no page is
// asked for, and the close button ends the program as usual.
#include "faults/launcher_run.h"

#include <signal.h>
#include <sstream>

namespace vptest::faults {
namespace {

struct BrokenEngine {
    const char* name;
    const char* program; // a build that looks for this engine file beside itself
    const char* why;     // what its line on standard error must say
};

void PrintTo(const BrokenEngine& c, std::ostream* os) {
    *os << c.name;
}

class WithBrokenEngine : public LauncherRun, public testing::WithParamInterface<BrokenEngine> {};

TEST_P(WithBrokenEngine, TheLauncherShowsSaysWhyAndCloses) {
    const BrokenEngine& c = GetParam();
    // The test build runs in place of the program.
    std::string program = std::string(ENGINE_TEST_PROGRAMS) + "/" + c.program;
    Launch("/client_login.html", {"sh", "-c", "exec \"$0\"", program});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] {
        return App().Stderr().find("browser engine") != std::string::npos;
    })) << "nothing said the engine is broken; stderr:\n"
        << App().Stderr();
    SaveScreenshot(X(), "broken-engine");
    std::istringstream lines(App().Stderr());
    int told = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("browser engine") == std::string::npos)
            continue;
        ++told;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_NE(line.find("Reinstall Veilpane"), std::string::npos) << line;
    }
    EXPECT_EQ(told, 1) << App().Stderr();
    EXPECT_EQ(Demo().GetCount("/client_login.html"), 0);
    // The skin is still the player's: it drags and minimizes as ever.
    DragBothWindows(40, 30);
    MinimizeAndRestore();
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, WithBrokenEngine,
    testing::Values(BrokenEngine{"Missing", "veilpane_with_missing_engine", "it is missing"},
                    BrokenEngine{"Truncated", "veilpane_with_truncated_engine", "it is cut short"},
                    BrokenEngine{"WithoutEntryPoint", "veilpane_with_foreign_engine",
                                 "it is not Veilpane's browser engine"}),
    [](const auto& info) { return std::string(info.param.name); });

// The session ends the program as a close whether its pages have started or not (here
// they never do): its own exit with the signal's code, its windows and children gone.
class EndedBySession : public LauncherRun, public testing::WithParamInterface<int> {};

TEST_P(EndedBySession, BeforeTheEngineIsInAsAfter) {
    std::string program = std::string(ENGINE_TEST_PROGRAMS) + "/veilpane_with_missing_engine";
    Launch("/client_login.html", {"sh", "-c", "exec \"$0\"", program});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] {
        return App().Stderr().find("browser engine") != std::string::npos;
    })) << App().Stderr();
    ASSERT_EQ(kill(App().Pid(), GetParam()), 0);
    auto code = App().WaitForExit(15s);
    ASSERT_TRUE(code) << "the program did not end; stderr:\n" << App().Stderr();
    EXPECT_EQ(*code, 128 + GetParam());
    EXPECT_FALSE(App().EndedBySignal()) << "the signal's default action ended the program";
    std::vector<pid_t> left = App().WaitForNoDescendants(20s);
    EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeProcesses(left);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySession, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

} // namespace
} // namespace vptest::faults
