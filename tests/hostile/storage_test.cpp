// A cookie file that is not a database: set aside, and sign-ins are kept again.
#include "hostile/hostile_run.h"

#include <X11/keysym.h>

namespace vptest::hostile {
namespace {

class CookieFile : public HostileRun {};

TEST_F(CookieFile, DamagedOneIsSetAsideAndTheNextSignInIsKept) {
    std::filesystem::path folder = Dirs().DataHome() / "veilpane";
    const std::string garbage = "this is not a database\n" + std::string(4096, '\x7f');
    WriteFile(folder / "cookies.sqlite", garbage);

    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CountLines(App().Stderr(), "cookies.sqlite.corrupt-"), 1) << App().Stderr();
    FillSignInForm("alice", "secret");
    X().Key(XK_Return);
    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "no game window after signing in; stderr:\n" << App().Stderr();
    ASSERT_TRUE(WaitForLoads("/play", 1));
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the launcher did not come back";
    CloseWithButtonAndExpectExit();

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("cookies.sqlite.corrupt-", 0) == 0)
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u) << "the damaged file was not set aside";
    EXPECT_EQ(ReadFile(aside[0]), garbage);

    Demo().ClearReports();
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Demo().CountReports({{"type", "load"}, {"signedIn", "true"}}), 1)
        << "the sign-in was not kept across the restart; stderr:\n"
        << App().Stderr();
    EXPECT_EQ(CountLines(App().Stderr(), "corrupt"), 0) << App().Stderr();
    CloseWithButtonAndExpectExit();
}

} // namespace
} // namespace vptest::hostile
