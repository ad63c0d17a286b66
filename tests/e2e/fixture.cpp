/*
 * Takes a test from an empty X session to a launcher whose two windows coincide, and from there
 * into a game and back. StartAtLoginPage chains the two halves: the session, which sets the login
 * address, and then the launch loop, so the address is in place before the program starts. The
 * geometry of m_fore and m_back is the shared yardstick, both for a good launch and for the
 * launcher's return.
 */
#include "e2e/fixture.h"

namespace vptest::e2e {

void Veilpane::StartSession(XSessionOptions options) {
    VeilpaneRun::StartSession(options);
    m_dirs.SetLoginUrl(m_demo->Url("/client_login.html"));
}

bool Veilpane::ForeOverBack(std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return GeometryOf(m_fore) == GeometryOf(m_back); }, timeout);
}

void Veilpane::LaunchWithForeOverBack(const std::string& page) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        // Taken anew before each launch, so a load report from an earlier attempt cannot pass for
        // this one's.
        int from = LastSeq() + 1;
        ASSERT_NO_FATAL_FAILURE(Launch());
        if (!page.empty()) {
            ASSERT_TRUE(WaitForReport(
                page, [](const Report& r) { return r.type == "load"; }, from))
                << page << " did not load; stderr:\n"
                << App().Stderr();
        }
        if (ForeOverBack(3s))
            return;
        // Ends the loop: attempts 1 and 2 go on to a relaunch, while at 3 the check 3 < 3 fails
        // and returns.
        ASSERT_LT(attempt, kAttempts) << "the fore window did not open over the back window in "
                                      << kAttempts << " launches:\n"
                                      << DescribeWindows();
        std::fprintf(stderr,
                     "note: the fore window opened away from the back window:\n%s"
                     "starting the launcher again\n",
                     DescribeWindows().c_str());
        X().RequestClose(Back());
        // The old process has to be gone before the next round launches another.
        ASSERT_TRUE(App().WaitForExit(15s));
    }
}

void Veilpane::StartAtLoginPage(XSessionOptions options) {
    ASSERT_NO_FATAL_FAILURE(StartSession(options));
    LaunchWithForeOverBack("/client_login.html");
}

std::optional<XWindow> Veilpane::SignInWithTheButton() {
    FillSignInForm("alice", "secret");
    SaveScreenshot(X(), "launcher");
    Point signIn = OnLoginPage(kSignInButton);
    X().Click(signIn.x, signIn.y);
    auto game = WaitForGameWindow(25s);
    if (game) {
        EXPECT_EQ(X().Title(*game), kGameTitle);
    }
    return game;
}

bool Veilpane::WaitForLauncherShown(std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            Rect back = GeometryOf(m_back);
            return X().Viewable(m_back) && X().Viewable(m_fore) && GeometryOf(m_fore) == back;
        },
        timeout);
}

} // namespace vptest::e2e
