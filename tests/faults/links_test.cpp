// Links to addresses no page can show: a mail address goes to the desktop's mail
// program, the others nowhere, and the page the player clicked on stays.
#include "faults/launcher_run.h"

#include <sys/stat.h>

namespace vptest::faults {
namespace {

constexpr const char* kPage = "/test/foreign_links.html";
// The page's bands, 60 px high from its top.
constexpr int kMailBand = 30, kOtherBand = 90, kAliveBand = 150;

struct LinkCase {
    const char* name;
    bool game;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignLinks : public LauncherRun, public testing::WithParamInterface<LinkCase> {
protected:
    // The desktop's mail program: one that writes down the addresses it is given, found
    // by GIO through the user's data and config folders.
    std::filesystem::path InstallRecordingMailProgram() {
        std::filesystem::path log = Dirs().Home() / "mailed.txt";
        std::filesystem::path script = Dirs().Home() / "record-mail";
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
        chmod(script.c_str(), 0755);
        WriteFile(Dirs().DataHome() / "applications" / "vptest-mail.desktop",
                  "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + script.string() +
                      " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
        WriteFile(Dirs().ConfigHome() / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/mailto=vptest-mail.desktop\n");
        return log;
    }
};

TEST_P(ForeignLinks, MailGoesToTheDesktopOtherSchemesNowhereAndThePageStays) {
    std::filesystem::path mailed = InstallRecordingMailProgram();
    std::optional<XWindow> game;
    if (GetParam().game) {
        Launch(std::string(kPage) + "?username=alice");
        ASSERT_FALSE(HasFatalFailure());
        game = WaitForGameWindow();
        ASSERT_TRUE(game) << "no game window; stderr:\n" << App().Stderr();
        // The launcher hands a game address on before its page runs: this load is the
        // game window's.
        ASSERT_TRUE(WaitForLoads(kPage, 1)) << "the page did not load in the game window";
    } else {
        Launch(kPage);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForLoads(kPage, 1));
    }
    int loads = Loads(kPage);
    auto click = [&](int y) {
        Point at = OnLoginPage({100, y});
        if (game) {
            Rect g = GeometryOf(*game);
            at = {g.x + 100, g.y + y};
        }
        X().Click(at.x, at.y);
    };

    click(kMailBand);
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(mailed).find("mailto:support@example.com?subject=Help") !=
               std::string::npos;
    })) << "the mail address did not reach the desktop's mail program; stderr:\n"
        << App().Stderr();
    click(kOtherBand);
    EXPECT_TRUE(WaitUntil([&] {
        return CountLines(App().Stderr(), "not opening veilpane-test-scheme:open") == 1;
    })) << "nothing on stderr about the other address:\n"
        << App().Stderr();

    // The page is the one clicked on, and takes the next click.
    int seq = LastSeq();
    click(kAliveBand);
    EXPECT_TRUE(WaitForReport(
        kPage, [](const Report& r) { return r.type == "alive"; }, seq))
        << "the page went away after its links were clicked; stderr:\n"
        << App().Stderr();
    SaveScreenshot(X(), "after");
    EXPECT_EQ(Loads(kPage), loads) << "the page was loaded again";
    EXPECT_EQ(CountLines(ReadFile(mailed), "mailto:"), 1) << ReadFile(mailed);
    EXPECT_EQ(GameWindows().size(), GetParam().game ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, ForeignLinks,
                         testing::Values(LinkCase{"InTheLauncher", false},
                                         LinkCase{"InTheGameWindow", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
