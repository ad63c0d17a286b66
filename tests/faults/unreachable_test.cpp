// The game servers out of reach: the program's own page in the browser, one line on
// stderr for each kind of failure, and the page back by itself once the servers answer.
#include "faults/gate.h"
#include "faults/launcher_run.h"

#include <X11/keysym.h>

#include <thread>

namespace vptest::faults {
namespace {

constexpr const char* kFailureLine = "veilpane: cannot load ";

enum class Server { Closed, Silent, HangsUp, NoSuchName, SelfSigned, RedirectsForever };

struct UnreachableCase {
    const char* name;
    Server server;
    const char* reason; // what stderr says
    bool comesBack;     // the test can make this server answer
};

void PrintTo(const UnreachableCase& c, std::ostream* os) {
    *os << c.name;
}

std::string FailureLines(const std::string& stderrText) {
    std::string out;
    for (const std::string& line : LinesWith(stderrText, kFailureLine))
        out += line + "\n";
    return out;
}

// openssl's test server on a loopback port with a certificate it made for itself.
class SelfSignedServer {
public:
    SelfSignedServer() : m_port(FreeLoopbackPort()) {
        std::string key = (m_dir.Path() / "key.pem").string();
        std::string cert = (m_dir.Path() / "cert.pem").string();
        Process make({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                      "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"});
        if (make.WaitForExit(60s) != 0)
            return;
        m_server = std::make_unique<Process>(
            std::vector<std::string>{"openssl", "s_server", "-accept", std::to_string(m_port),
                                     "-cert", cert, "-key", key, "-www", "-quiet"});
        WaitUntil([&] { return Listening(m_port) || !m_server->Running(); });
    }
    bool Ready() { return m_server && m_server->Running() && Listening(m_port); }
    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    TempDir m_dir;
    int m_port;
    std::unique_ptr<Process> m_server;
};

class Unreachable : public LauncherRun, public testing::WithParamInterface<UnreachableCase> {
protected:
    // Waits for the program's page in the login browser.
    std::optional<Point> WaitForPage(std::chrono::milliseconds timeout) {
        std::optional<Point> retry;
        WaitUntil([&] { return (retry = RetryButtonInLauncher()).has_value(); }, timeout);
        return retry;
    }

    Gate m_gate;
};

TEST_P(Unreachable, ShowsOurPageSaysWhyOnceAndTheSignInPageComesBackByItself) {
    const UnreachableCase& c = GetParam();
    std::string address = m_gate.Url("/client_login.html");
    std::unique_ptr<SelfSignedServer> tls;
    switch (c.server) {
    case Server::Closed:
        break;
    case Server::Silent:
        m_gate.Set(Gate::Mode::Silent);
        break;
    case Server::HangsUp:
        m_gate.Set(Gate::Mode::HangsUp);
        break;
    case Server::NoSuchName:
        address = "http://veilpane-test.invalid/client_login.html";
        break;
    case Server::RedirectsForever:
        address = Demo().Url("/test/loop");
        break;
    case Server::SelfSigned:
        tls = std::make_unique<SelfSignedServer>();
        ASSERT_TRUE(tls->Ready()) << "openssl s_server did not start";
        address = tls->Url("/client_login.html");
        break;
    }
    Launch(address);
    ASSERT_FALSE(HasFatalFailure());
    // WebKit waits for an answer as long as the connection stays open; the program
    // gives up after 30 s.
    auto retry = WaitForPage(c.server == Server::Silent ? 60s : 20s);
    ASSERT_TRUE(retry) << "the login browser does not show the program's page; stderr:\n"
                       << App().Stderr();
    SaveScreenshot(X(), "page");
    EXPECT_TRUE(WaitUntil([&] { return !FailureLines(App().Stderr()).empty(); }))
        << "nothing on stderr";
    std::string line = FailureLines(App().Stderr());
    // The address given up on: for a loop, the last step.
    EXPECT_NE(
        line.find(c.server == Server::RedirectsForever ? Demo().Url("/test/loop?step=") : address),
        std::string::npos)
        << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;

    if (c.server == Server::HangsUp) {
        // Three tries, and still the one line.
        EXPECT_TRUE(WaitUntil([&] { return m_gate.Tries() >= 3; }, 30s))
            << "the program does not try again by itself: " << m_gate.Tries() << " tries";
    }
    if (c.server == Server::SelfSigned) {
        // Retry asks again, and the certificate is refused again: there is no way past.
        X().Click(retry->x, retry->y);
        std::this_thread::sleep_for(3s);
        EXPECT_TRUE(WaitForPage(20s)) << "the program's page went away after Retry";
    }
    EXPECT_EQ(CountLines(App().Stderr(), kFailureLine), 1) << App().Stderr();
    EXPECT_EQ(Loads("/client_login.html"), 0);

    if (c.comesBack) {
        m_gate.Set(Gate::Mode::Through, Demo().Port());
        EXPECT_TRUE(WaitForLoads("/client_login.html", 1, 75s))
            << "the sign-in page did not come back by itself; stderr:\n"
            << App().Stderr();
        EXPECT_TRUE(WaitUntil([&] { return !RetryButtonInLauncher(); }))
            << "the program's page is still shown over the sign-in page";
        SaveScreenshot(X(), "back");
    }
    EXPECT_TRUE(GameWindows().empty()) << "a failed page opened a game window";
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Unreachable,
    testing::Values(UnreachableCase{"PortClosed", Server::Closed, "refused the connection", true},
                    UnreachableCase{"NeverAnswers", Server::Silent, "did not answer in time", true},
                    UnreachableCase{"HangsUpAtOnce", Server::HangsUp,
                                    "connection to the server broke off", true},
                    UnreachableCase{"NameDoesNotResolve", Server::NoSuchName,
                                    "name could not be found", false},
                    UnreachableCase{"SelfSignedCertificate", Server::SelfSigned,
                                    "certificate is not trusted", false},
                    UnreachableCase{"RedirectsForever", Server::RedirectsForever,
                                    "redirected the page too many times", false}),
    [](const auto& info) { return std::string(info.param.name); });

class ProgramsPage : public LauncherRun {};

// The waits between tries grow: 2, 4, 8, 16, then 32 s after the fifth; a loaded
// machine can stretch each one, and a slow try can cost the next wait too.
bool WaitForTries(const Gate& gate, int tries) {
    return WaitUntil([&] { return gate.Tries() >= tries; }, 100s);
}

TEST_F(ProgramsPage, RetryTriesAtOnce) {
    Gate gate;
    gate.Set(Gate::Mode::HangsUp);
    Launch(gate.Url("/client_login.html"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return RetryButtonInLauncher().has_value(); }, 20s))
        << "no page of the program's; stderr:\n"
        << App().Stderr();
    ASSERT_TRUE(WaitForTries(gate, 5)) << gate.Tries() << " tries";
    // The fifth try over (its second connection too), the program would try again in
    // 32 s. A click while the fifth page is still coming in may find no button; the
    // player would click again.
    std::this_thread::sleep_for(2s);
    gate.Set(Gate::Mode::Through, Demo().Port());
    bool back = false;
    for (int click = 0; click < 3 && !back; ++click) {
        std::optional<Point> retry;
        ASSERT_TRUE(WaitUntil([&] { return (retry = RetryButtonInLauncher()).has_value(); }));
        X().Click(retry->x, retry->y);
        back = WaitForLoads("/client_login.html", 1, 5s);
    }
    EXPECT_TRUE(back) << "Retry did not bring the sign-in page; stderr:\n" << App().Stderr();
    CloseWithButtonAndExpectCleanExit();
}

TEST_F(ProgramsPage, InTheGameWindowWhenTheGameCannotBeReachedAndF5RetriesIt) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    FillSignInForm("alice", "secret");
    X().Key(XK_Return);
    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "no game window after signing in; stderr:\n" << App().Stderr();
    ASSERT_TRUE(WaitForLoads("/play", 1)) << "the game page did not load";

    // The platform goes away and its port hangs up on every connection.
    int port = Demo().Port();
    Demo().Server().Kill();
    Gate gate(port);
    gate.Set(Gate::Mode::HangsUp);
    auto page = [&] {
        Rect g = GeometryOf(*game);
        return FindRetryButton(X().Capture(), {g.x, g.y}, g.width, g.height);
    };
    X().Key(XK_F5);
    ASSERT_TRUE(WaitUntil([&] { return page().has_value(); }, 20s))
        << "the game window does not show the program's page; stderr:\n"
        << App().Stderr();
    SaveScreenshot(X(), "page");
    EXPECT_TRUE(WaitUntil([&] { return !FailureLines(App().Stderr()).empty(); }));
    std::string line = FailureLines(App().Stderr());
    EXPECT_NE(line.find("/play?username=alice"), std::string::npos) << line;

    // Counted from the page: the connections before it (the page's own, F5's try) are no
    // retries, and whether they count as one try or two depends on the machine's pace.
    int shown = gate.Tries();
    ASSERT_TRUE(WaitForTries(gate, shown + 4)) << gate.Tries() - shown << " tries by itself";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(WaitUntil([&] { return page().has_value(); }));
    DemoPlatform again;
    gate.Set(Gate::Mode::Through, again.Port());
    X().Key(XK_F5);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return again.CountReports({{"type", "load"}, {"page", "/play"}}) >= 1;
        },
        15s))
        << "F5 did not bring the game page back; stderr:\n"
        << App().Stderr();
    EXPECT_EQ(CountLines(App().Stderr(), kFailureLine), 1) << App().Stderr();
    EXPECT_EQ(GameWindows().size(), 1u);
}

TEST_F(ProgramsPage, IsNeverTakenForTheGameAddressItStandsFor) {
    // The launcher opens the game window for a page whose address has "username" in it;
    // the program's page for such an address is not that page.
    Gate gate;
    gate.Set(Gate::Mode::HangsUp);
    Launch(gate.Url("/play?username=alice"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return RetryButtonInLauncher().has_value(); }, 20s))
        << "no page of the program's; stderr:\n"
        << App().Stderr();
    EXPECT_TRUE(WaitForTries(gate, 3)) << gate.Tries() << " tries";
    EXPECT_TRUE(GameWindows().empty()) << "the program's page opened a game window";
    EXPECT_TRUE(LauncherShown());

    // The real page at that address is the game's.
    gate.Set(Gate::Mode::Through, Demo().Port());
    EXPECT_TRUE(WaitForGameWindow(40s)) << "stderr:\n" << App().Stderr();
}

TEST_F(ProgramsPage, ASignInThatCouldNotBeSentComesBackToTheSignInPage) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    FillSignInForm("alice", "secret");
    int port = Demo().Port();
    Demo().Server().Kill();
    X().Key(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return RetryButtonInLauncher().has_value(); }, 20s))
        << "no page of the program's; stderr:\n"
        << App().Stderr();
    EXPECT_NE(FailureLines(App().Stderr()).find("/login"), std::string::npos) << App().Stderr();

    // Back on its port: the form is not sent again, the sign-in page comes back.
    DemoPlatform again;
    Gate gate(port);
    gate.Set(Gate::Mode::Through, again.Port());
    EXPECT_TRUE(WaitUntil(
        [&] {
            return again.CountReports({{"type", "load"}, {"page", "/client_login.html"}}) >= 1;
        },
        40s))
        << "the sign-in page did not come back; stderr:\n"
        << App().Stderr();
    EXPECT_EQ(again.GetCount("/login"), 0) << "the sign-in form was sent again by itself";
    EXPECT_TRUE(GameWindows().empty());
}

TEST_F(ProgramsPage, TriesAtOnceWhenTheNetworkComesBack) {
    // The program in a network namespace of its own, whose loopback is down: no
    // network at all, as the desktop's network monitor sees it too.
    Process probe({"unshare", "--net", "--", "true"});
    if (probe.WaitForExit(10s) != 0)
        GTEST_SKIP() << "network namespaces are not available here";
    std::string port = std::to_string(FreeLoopbackPort());
    std::string address = "http://127.0.0.1:" + port + "/client_login.html";
    Launch(address, {"unshare", "--net", "--"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return RetryButtonInLauncher().has_value(); }, 20s))
        << "no page of the program's; stderr:\n"
        << App().Stderr();
    EXPECT_NE(FailureLines(App().Stderr()).find("not connected to a network"), std::string::npos)
        << App().Stderr();
    // After tries at 0, 2, 6 and 14 s the program waits until 30 s.
    std::this_thread::sleep_for(18s);

    std::string pid = std::to_string(App().Pid());
    auto inNamespace = [&](std::vector<std::string> command) {
        command.insert(command.begin(), {"nsenter", "-t", pid, "-n"});
        return command;
    };
    auto run = [&](std::vector<std::string> command) {
        Process p(inNamespace(command));
        return p.WaitForExit(10s) == 0;
    };
    ASSERT_TRUE(run({"ip", "link", "set", "lo", "up"}));
    Process demo(inNamespace({VEILPANE_DEMO_PLATFORM_BINARY, "--port", port}));
    ASSERT_TRUE(WaitUntil([&] { return demo.Stdout().find("listening on") != std::string::npos; }))
        << demo.Stderr();
    ASSERT_TRUE(run({"ip", "route", "add", "default", "dev", "lo"}));
    auto signInPageFetched = [&] {
        Process curl(inNamespace({"curl", "-s", "http://127.0.0.1:" + port + "/stats"}));
        curl.WaitForExit(10s);
        return curl.Stdout().find("\"/client_login.html\":") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(signInPageFetched, 8s))
        << "the network came back and the program did not try at once; stderr:\n"
        << App().Stderr();
    EXPECT_TRUE(WaitUntil([&] { return !RetryButtonInLauncher(); }))
        << "the program's page is still shown";
    SaveScreenshot(X(), "back");
    CloseWithButtonAndExpectCleanExit();
}

// A page that breaks off half-way is a failed load like any other: the waits between
// tries grow, and stderr tells the failure once, then now and then how often it came.
TEST_F(ProgramsPage, APageThatBreaksOffIsTriedLessAndLessOften) {
    Gate gate;
    gate.Set(Gate::Mode::BreaksOff);
    Launch(gate.Url("/client_login.html"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return RetryButtonInLauncher().has_value(); }, 20s))
        << "no page of the program's; stderr:\n"
        << App().Stderr();
    // Waits of 2, 4, 8 and 16 s make three or four tries in 20 s; every 2 s would be ten.
    int shown = gate.Tries();
    std::this_thread::sleep_for(20s);
    int tries = gate.Tries() - shown;
    EXPECT_GE(tries, 2) << "the program does not try again by itself";
    EXPECT_LE(tries, 5) << "the waits between tries do not grow";
    std::string err = App().Stderr();
    EXPECT_EQ(CountLines(err, kFailureLine), 1) << err;
    EXPECT_NE(FailureLines(err).find("connection to the server broke off"), std::string::npos)
        << err;
    int again = CountLines(err, "failed again (");
    EXPECT_GE(again, 1) << "stderr never says the failure goes on:\n" << err;
    EXPECT_LT(again, tries) << "a line for each try:\n" << err;

    gate.Set(Gate::Mode::Through, Demo().Port());
    EXPECT_TRUE(WaitForLoads("/client_login.html", 1, 75s))
        << "the sign-in page did not come back by itself; stderr:\n"
        << App().Stderr();
    CloseWithButtonAndExpectCleanExit();
}

// A proxy in front of a platform that is down answers with a server error: that is the
// platform out of reach, whatever the page says.
struct ServerErrorCase {
    const char* name;
    int code;
    bool game; // the game address, in the game window
};

void PrintTo(const ServerErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerError : public LauncherRun, public testing::WithParamInterface<ServerErrorCase> {};

TEST_P(ServerError, ShowsOurPageAndTheRealPageComesBackByItself) {
    const ServerErrorCase& c = GetParam();
    // Three server errors, then the page. In the game, the launcher's request is the first.
    std::string path = "/test/down_for?code=" + std::to_string(c.code) + "&first=3";
    Launch(c.game ? path + "&username=alice" : path);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<XWindow> game;
    if (c.game) {
        game = WaitForGameWindow();
        ASSERT_TRUE(game) << "no game window; stderr:\n" << App().Stderr();
    }
    auto ourPage = [&] {
        if (!game)
            return RetryButtonInLauncher();
        Rect g = GeometryOf(*game);
        return FindRetryButton(X().Capture(), {g.x, g.y}, g.width, g.height);
    };
    ASSERT_TRUE(WaitUntil([&] { return ourPage().has_value(); }, 20s))
        << "the program's page is not shown for a " << c.code << "; stderr:\n"
        << App().Stderr();
    SaveScreenshot(X(), "page");
    std::string line = FailureLines(App().Stderr());
    EXPECT_NE(line.find("the server answered with an error (it answered " + std::to_string(c.code)),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("/test/down_for"), std::string::npos) << line;

    EXPECT_TRUE(WaitUntil(
        [&] {
            return Demo().CountReports({{"type", "run"}, {"page", "/test/down_for"}}) >= 1;
        },
        60s))
        << "the page did not come back by itself: " << Demo().GetCount("/test/down_for")
        << " requests; stderr:\n"
        << App().Stderr();
    EXPECT_TRUE(WaitUntil([&] { return !ourPage(); })) << "the program's page is still shown";
    EXPECT_EQ(Demo().GetCount("/test/down_for"), 4);
    EXPECT_EQ(CountLines(App().Stderr(), kFailureLine), 1) << App().Stderr();
    EXPECT_EQ(GameWindows().size(), c.game ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ServerError,
                         testing::Values(ServerErrorCase{"SignInPage502", 502, false},
                                         ServerErrorCase{"SignInPage503", 503, false},
                                         ServerErrorCase{"SignInPage504", 504, false},
                                         ServerErrorCase{"GameAddress503", 503, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
