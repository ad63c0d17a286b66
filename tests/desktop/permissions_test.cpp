// What a game's page may ask of the player (notifications, the microphone, the camera,
// the clipboard): a prompt in the game window answered by real keys and clicks, the
// answer kept per host across a restart, one prompt for a page that asks in a loop,
// notifications through the desktop's service, and a sign-in page that is refused
// without a prompt.
#include "desktop/session_bus.h"
#include "e2e/fixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <thread>

namespace vptest::desktop {
namespace {

using namespace e2e;

constexpr const char* kPage = "/test/permissions.html";

// The launcher's view is narrower than this; the game window's is not.
bool FromGame(const Report& r) {
    return std::atoi(r.Get("width").c_str()) > 600;
}

class Permissions : public Veilpane {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSession());
        m_bus = std::make_unique<SessionBus>(Dirs().RuntimeDir(), AppEnvironment());
        m_extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = m_bus->Address();
        m_notices = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/python3", "-u",
                                     VEILPANE_SOURCE_DIR "/tests/desktop/notification_server.py"},
            Environment{{"DBUS_SESSION_BUS_ADDRESS", m_bus->Address()}});
        ASSERT_TRUE(WaitUntil([&] { return m_notices->Stdout().find("ready") == 0; }))
            << "the notification service did not start:\n"
            << m_notices->Stderr();
    }

    // The program on the page with these arguments, handed on to the game window, which
    // has the keyboard.
    std::optional<XWindow> StartGame(const std::string& query) {
        Dirs().SetLoginUrl(Demo().Url(kPage) + "?username=alice&" + query);
        Start();
        std::optional<XWindow> game = WaitForGameWindow();
        if (game) {
            EXPECT_TRUE(WaitForInputFocus(*game));
        }
        return game;
    }

    // The game page's first answer from fromSeq on.
    std::optional<Report> GameAnswer(int fromSeq) {
        return WaitForReport(
            kPage, [](const Report& r) { return r.type == "answer" && FromGame(r); }, fromSeq, 20s);
    }

    std::string StateFile() { return ReadFile(Dirs().DataHome() / "veilpane" / "state.conf"); }

    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<Process> m_notices;
};

struct AnswerCase {
    const char* name;
    const char* kind;
    std::vector<XKeySym> keys; // after F6, which takes the keyboard to the prompt
    bool allow;
    const char* result; // what the page hears
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class Answers : public Permissions, public testing::WithParamInterface<AnswerCase> {};

// Under Xvfb there is no microphone or camera, and WebKit then refuses a page before it
// asks: those two are left out.
TEST_P(Answers, ThePlayerIsAskedOnceAndTheAnswerIsKeptAcrossARestart) {
    const AnswerCase& c = GetParam();
    auto game = StartGame(std::string("ask=") + c.kind);
    ASSERT_TRUE(game);
    ASSERT_TRUE(
        WaitForReport(kPage, [](const Report& r) { return r.type == "load" && FromGame(r); }));
    Rect area = GeometryOf(*game);
    X().Click(area.x + area.width / 2, area.y + area.height / 2);
    // The page waits for the player: nothing answers it by itself.
    std::this_thread::sleep_for(1s);
    std::vector<Report> early = ReportsOf(kPage);
    EXPECT_FALSE(std::any_of(early.begin(), early.end(), [](const Report& r) {
        return r.type == "answer" && FromGame(r);
    })) << Describe(early);
    SaveScreenshot(X(), "prompt");
    X().Key(XK_F6);
    for (XKeySym key : c.keys)
        X().Key(key);
    std::optional<Report> answer = GameAnswer(0);
    ASSERT_TRUE(answer) << "the page was not answered; stderr:\n" << App().Stderr();
    EXPECT_EQ(answer->Get("result"), c.result);
    if (std::string(c.kind) == "notifications") {
        EXPECT_EQ(answer->Get("permission"), c.result);
        if (c.allow) {
            EXPECT_TRUE(WaitUntil([&] {
                return m_notices->Stdout().find("notify\tPermissions page\tA note from the game") !=
                       std::string::npos;
            })) << "no notification reached the desktop: "
                << m_notices->Stdout();
        }
    }
    std::string kept = std::string("127.0.0.1.") + c.kind + "=" + (c.allow ? "1" : "0");
    EXPECT_NE(StateFile().find(kept), std::string::npos) << StateFile();

    // After a restart the same question is answered as before, with no key pressed.
    App().Kill();
    int seq = LastSeq();
    game = StartGame(std::string("ask=") + c.kind);
    ASSERT_TRUE(game);
    ASSERT_TRUE(WaitForReport(
        kPage, [](const Report& r) { return r.type == "load" && FromGame(r); }, seq + 1));
    area = GeometryOf(*game);
    X().Click(area.x + area.width / 2, area.y + area.height / 2);
    answer = GameAnswer(seq + 1);
    ASSERT_TRUE(answer) << "the page was not answered after the restart; stderr:\n"
                        << App().Stderr();
    EXPECT_EQ(answer->Get("result"), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Answers,
    testing::Values(
        AnswerCase{"NotificationsAllowed", "notifications", {XK_Return}, true, "granted"},
        AnswerCase{
            "NotificationsDeniedWithTab", "notifications", {XK_Tab, XK_Return}, false, "denied"},
        AnswerCase{"ClipboardAllowed", "clipboard", {XK_space}, true, "read:"},
        AnswerCase{
            "ClipboardDeniedWithEscape", "clipboard", {XK_Escape}, false, "NotAllowedError"}),
    [](const auto& info) { return std::string(info.param.name); });

// A page that asks again at every click while the prompt is open gets one prompt, and
// every one of its questions the one answer. (WebKit itself refuses all but the first
// question of one click.)
TEST_F(Permissions, APageAskingAgainAndAgainGetsOnePromptAndOneAnswer) {
    constexpr int kClicks = 5;
    auto game = StartGame("ask=notifications&times=3");
    ASSERT_TRUE(game);
    ASSERT_TRUE(
        WaitForReport(kPage, [](const Report& r) { return r.type == "load" && FromGame(r); }));
    auto answers = [&](const char* result) {
        std::vector<Report> all = ReportsOf(kPage);
        return std::count_if(all.begin(), all.end(), [&](const Report& r) {
            return r.type == "answer" && FromGame(r) && r.Get("result") == result;
        });
    };
    Rect area = GeometryOf(*game);
    for (int i = 1; i <= kClicks; ++i) {
        X().Click(area.x + area.width / 2, area.y + area.height / 2);
        ASSERT_TRUE(WaitUntil([&] { return answers("denied") == 2 * i; }))
            << "click " << i << ":\n"
            << Describe(ReportsOf(kPage));
    }
    SaveScreenshot(X(), "one-prompt");
    X().Key(XK_F6);
    X().Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return answers("granted") == kClicks; }))
        << Describe(ReportsOf(kPage));
    // The one answer was for all of them; nothing else waits.
    std::string state = StateFile();
    EXPECT_EQ(std::count(state.begin(), state.end(), '='), 1) << state;
}

} // namespace
} // namespace vptest::desktop
