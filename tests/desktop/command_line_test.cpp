// What the program does with its command line: --help and --version answer and end,
// with or without a display, before any window; anything else is named once on
// standard error and the launcher opens as ever.
#include "support/veilpane_run.h"

namespace vptest {
namespace {

class CommandLine : public VeilpaneRun {
protected:
    void SetUp() override { StartSession(); }
};

TEST_F(CommandLine, HelpAndVersionAnswerWithoutAWindow) {
    struct Case {
        const char* argument;
        std::string printed;
    };
    const std::vector<Case> cases = {{"--help", "--display=DISPLAY"},
                                     {"-h", "--version"},
                                     {"--version", "veilpane " VEILPANE_VERSION "\n"}};
    for (bool display : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.argument) + (display ? " on a display" : " without one"));
            Environment env = AppEnvironment();
            if (!display)
                env["DISPLAY"] = std::nullopt;
            size_t windows = X().ClientWindows().size();
            Process run({VEILPANE_BINARY, c.argument}, env);
            EXPECT_EQ(run.WaitForExit(10s), 0) << "stderr:\n" << run.Stderr();
            EXPECT_NE(run.Stdout().find(c.printed), std::string::npos) << run.Stdout();
            EXPECT_EQ(run.Stderr(), "");
            EXPECT_EQ(X().ClientWindows().size(), windows);
        }
    }
}

TEST_F(CommandLine, AnUnknownArgumentIsNamedOnceAndTheLauncherOpens) {
    Launch({"sh", "-c", "exec \"$0\" --bogus extra"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CountLines(App().Stderr(), "--bogus extra"), 1) << App().Stderr();
    EXPECT_TRUE(App().Running());
}

} // namespace
} // namespace vptest
