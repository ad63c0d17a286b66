// The game platform failing the launcher: gone, broken or slow. Whatever the page
// does, the launcher's own windows keep working.
#include "faults/launcher_run.h"

#include <X11/keysym.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vptest::faults {
namespace {

// A loopback port nobody listens on: bound once, then let go.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

enum class Failure {
    ClosedPortAtStart, // login_url on a port nobody listens on
    GoneAfterLoad,     // the server stops once the sign-in form is filled in; then Enter
    Status500,
    Slow, // still loading while the player uses the window
};

struct NetworkCase {
    const char* name;
    Failure failure;
    const char* loginPath; // on the demo platform; unused for a closed port
    const char* fetchedPath;
    // An error page has its message at the top; a page still waiting shows nothing.
    bool messageShown;
};

void PrintTo(const NetworkCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformFailure : public LauncherRun, public testing::WithParamInterface<NetworkCase> {};

TEST_P(PlatformFailure, LauncherStaysDraggableMinimizableAndClosable) {
    const NetworkCase& c = GetParam();
    switch (c.failure) {
    case Failure::ClosedPortAtStart:
        Launch("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/client_login.html");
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
    BrowserLook look;
    EXPECT_TRUE(WaitUntil([&] {
        look = LookAtBrowser();
        return look.whiteBelow && look.textAtTop == c.messageShown;
    })) << (c.messageShown ? "no error page in the login browser"
                           : "the login browser shows something while the page is not there yet")
        << " (white below: " << look.whiteBelow << ", text at the top: " << look.textAtTop << ")";
    // While the page fails or waits, the skin and its buttons are the program's own.
    SaveScreenshot(X(), "failing");
    DragBothWindows(120, 80);
    MinimizeAndRestore();
    DragBothWindows(-60, -40);
    SaveScreenshot(X(), "before-close");
    EXPECT_TRUE(GameWindows().empty()) << "a failing page opened a game window";
    CloseWithButtonAndExpectExit();
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformFailure,
                         testing::Values(NetworkCase{"UnreachableAtStart",
                                                     Failure::ClosedPortAtStart, "", "", true},
                                         NetworkCase{"UnreachableAfterLoginPageLoaded",
                                                     Failure::GoneAfterLoad, "", "", true},
                                         NetworkCase{"Answers500", Failure::Status500,
                                                     "/test/status?code=500", "/test/status", true},
                                         NetworkCase{"AnswersAfter30Seconds", Failure::Slow,
                                                     "/test/slow?ms=30000", "/test/slow", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
