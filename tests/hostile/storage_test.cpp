// A cookie file that is not a database: set aside, and sign-ins are kept again.
#include "hostile/hostile_run.h"

#include <X11/keysym.h>
#include <sys/stat.h>

namespace vptest::hostile {
namespace {

// At 4119 bytes this is longer than SQLite's 100-byte header and does not start with its magic
// text, so it cannot pass for an empty or cut-off database.
const std::string kGarbage = "this is not a database\n" + std::string(4096, '\x7f');

// What lies where the cookie database should be.
struct CookieFileCase {
    const char* name;
    // Called with a path whose parent folder exists. A plain function pointer, so the lambdas
    // given for it may capture nothing.
    void (*make)(const std::filesystem::path& file);
    bool isFile; // its text is kept aside as it was
};

void PrintTo(const CookieFileCase& c, std::ostream* os) {
    *os << c.name;
}

class CookieFile : public HostileRun, public testing::WithParamInterface<CookieFileCase> {};

TEST_P(CookieFile, DamagedOneIsSetAsideAndTheNextSignInIsKept) {
    std::filesystem::path folder = Dirs().DataHome() / "veilpane";
    // The program has not run yet, and neither mkfifo nor create_directory makes missing parents.
    std::filesystem::create_directories(folder);
    GetParam().make(folder / "cookies.sqlite");

    LaunchAtLoginPage();
    // Also stops the test if mkfifo failed: an ASSERT inside make returns from that lambda alone.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CountLines(App().Stderr(), "cookies.sqlite.corrupt-"), 1) << App().Stderr();
    FillSignInForm("alice", "secret");
    X().Key(XK_Return);
    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "no game window after signing in; stderr:\n" << App().Stderr();
    ASSERT_TRUE(WaitForLoads("/play", 1));
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the launcher did not come back";
    CloseWithButtonAndExpectCleanExit();

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // True for names that begin with the prefix, whatever follows it; a new cookies.sqlite
        // beside it does not match.
        if (entry.path().filename().string().rfind("cookies.sqlite.corrupt-", 0) == 0)
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u) << "the damaged file was not set aside";
    // Reading the pipe would block for want of a writer, and a folder has no text to compare.
    if (GetParam().isFile) {
        EXPECT_EQ(ReadFile(aside[0]), kGarbage);
    }

    // Drops the first run's page loads, so that the count of 1 below can come from the second
    // launch alone.
    Demo().ClearReports();
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Demo().CountReports({{"type", "load"}, {"signedIn", "true"}}), 1)
        << "the sign-in was not kept across the restart; stderr:\n"
        << App().Stderr();
    // The database left by the first run must be accepted as it is, not set aside again.
    EXPECT_EQ(CountLines(App().Stderr(), "corrupt"), 0) << App().Stderr();
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CookieFile,
    testing::Values(
        CookieFileCase{"NotADatabase",
                       [](const std::filesystem::path& f) { WriteFile(f, kGarbage); }, true},
        // Opening a named pipe to look at it would wait for a writer for ever.
        CookieFileCase{
            "ANamedPipe",
            [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, false},
        CookieFileCase{"AFolder",
                       [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::hostile
