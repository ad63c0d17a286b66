// The game platform failing the launcher: gone, broken or slow. Whatever the page
// does, the launcher's own windows keep working.
#include "faults/gate.h"
#include "faults/launcher_run.h"

#include <X11/keysym.h>

namespace vptest::faults {
namespace {

enum class Failure {
    ClosedPortAtStart, // login_url on a port nobody listens on
    GoneAfterLoad,     // the server stops once the sign-in form is filled in; then Enter
    Status,            // an error status the platform answers with
    Slow,              // still loading while the player uses the window
};

// What the login browser shows meanwhile.
enum class Look {
    ProgramsPage,  // the program's own page: the platform cannot be reached
    PlatformsPage, // an error page the platform served, with its message at the top
    Nothing,       // a page still waiting
};

struct NetworkCase {
    const char* name;
    Failure failure;
    const char* loginPath; // on the demo platform; unused for a closed port
    const char* fetchedPath;
    Look look;
};

void PrintTo(const NetworkCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformFailure : public LauncherRun, public testing::WithParamInterface<NetworkCase> {};

TEST_P(PlatformFailure, LauncherStaysDraggableMinimizableAndClosable) {
    const NetworkCase& c = GetParam();
    switch (c.failure) {
    case Failure::ClosedPortAtStart:
        Launch("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/client_login.html");
        break;
    case Failure::GoneAfterLoad:
        LaunchAtLoginPage();
        FillSignInForm("alice", "secret");
        Demo().Server().Kill();
        X().Key(XK_Return);
        break;
    default:
        Launch(c.loginPath);
        EXPECT_TRUE(WaitUntil([&] { return Demo().GetCount(c.fetchedPath) >= 1; }))
            << c.fetchedPath << " was never asked for; stderr:\n"
            << App().Stderr();
        break;
    }
    if (HasFatalFailure())
        return;
    if (c.look == Look::ProgramsPage) {
        EXPECT_TRUE(WaitUntil([&] { return RetryButtonInLauncher().has_value(); }, 20s))
            << "the login browser does not show the program's page";
    } else {
        BrowserLook look;
        bool messageShown = c.look == Look::PlatformsPage;
        EXPECT_TRUE(WaitUntil([&] {
            look = LookAtBrowser();
            return look.whiteBelow && look.textAtTop == messageShown;
        })) << (messageShown ? "no error page in the login browser"
                             : "the login browser shows something while the page is not there yet")
            << " (white below: " << look.whiteBelow << ", text at the top: " << look.textAtTop
            << ")";
    }
    // While the page fails or waits, the skin and its buttons are the program's own.
    SaveScreenshot(X(), "failing");
    DragBothWindows(120, 80);
    MinimizeAndRestore();
    DragBothWindows(-60, -40);
    SaveScreenshot(X(), "before-close");
    EXPECT_TRUE(GameWindows().empty()) << "a failing page opened a game window";
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformFailure,
    testing::Values(NetworkCase{"UnreachableAtStart", Failure::ClosedPortAtStart, "", "",
                                Look::ProgramsPage},
                    NetworkCase{"UnreachableAfterLoginPageLoaded", Failure::GoneAfterLoad, "", "",
                                Look::ProgramsPage},
                    NetworkCase{"Answers500", Failure::Status, "/test/status?code=500",
                                "/test/status", Look::ProgramsPage},
                    // A page the platform does not have is the platform's to say.
                    NetworkCase{"Answers404", Failure::Status, "/test/status?code=404",
                                "/test/status", Look::PlatformsPage},
                    NetworkCase{"AnswersAfter30Seconds", Failure::Slow, "/test/slow?ms=30000",
                                "/test/slow", Look::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
