// Sound at load, with no click: the game window lets a page start an audible <audio> and
// an AudioContext, the launcher's sign-in page keeps the browser's rule (a gesture first).
// This machine has no sound card: GStreamer then plays into a sink that keeps time.
#include "e2e/fixture.h"

namespace vptest::desktop {
namespace {

using namespace e2e;

struct SoundCase {
    const char* name;
    bool game;
    const char* audio;   // what play() gave
    const char* context; // the AudioContext's state
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

class Sound : public Veilpane, public testing::WithParamInterface<SoundCase> {};

TEST_P(Sound, PagesStartTheirSoundAtLoadOnlyInTheGameWindow) {
    const SoundCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSession());
    // An address with "username" in it takes the launcher on to the game window.
    std::string page = "/test/autoplay.html";
    Dirs().SetLoginUrl(c.game ? "http://s1.localhost:" + std::to_string(Demo().Port()) + page +
                                    "?username=player"
                              : Demo().Url(page));
    ASSERT_NO_FATAL_FAILURE(Launch());
    if (c.game) {
        auto game = WaitForGameWindow();
        ASSERT_TRUE(game);
        EXPECT_EQ(X().Title(*game), kGameTitle);
    }
    // The game window is wider than the launcher's 540-pixel browser.
    auto inWindow = [&](const Report& r) {
        return (std::atoi(r.Get("width").c_str()) > kBrowserRect.width) == c.game;
    };
    std::optional<Report> audio = WaitForReport(
        page, [&](const Report& r) { return r.type == "audio" && inWindow(r); }, 0, 20s);
    std::optional<Report> context = WaitForReport(
        page, [&](const Report& r) { return r.type == "context" && inWindow(r); }, 0, 20s);
    ASSERT_TRUE(audio && context) << "the page did not report; reports:\n"
                                  << Describe(ReportsOf("")) << "stderr:\n"
                                  << App().Stderr();
    EXPECT_EQ(audio->Get("result"), c.audio);
    EXPECT_EQ(context->Get("state"), c.context);
    if (c.game) {
        EXPECT_EQ(audio->Get("muted"), "false");
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Sound,
                         testing::Values(SoundCase{"GameWindow", true, "playing", "running"},
                                         SoundCase{"LauncherSignIn", false, "NotAllowedError",
                                                   "suspended"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::desktop
