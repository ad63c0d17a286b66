// The hand-off from the launcher's login page to the game window, and the game window
// as a player uses it: keys, right clicks, F5, resizing and closing it.
#include "e2e/fixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace vptest::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The demo platform's game page draws on this near-black background.
bool Dark(uint32_t c) {
    // Each colour channel has to be below 80 of 255, so a dark blue like 0x101820 passes and white
    // does not. The top byte is ignored.
    return ((c >> 16) & 0xFF) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50;
}

// The two report types that ExpectFittedPage reads a page size from; InputReports leaves out the
// same two.
bool IsSizeReport(const Report& r) {
    return r.type == "load" || r.type == "resize";
}

// Adds no state of its own: the helpers pass on the window and a report sequence number, which
// callers take before the action they want to observe. Helpers that return a window record
// failures with ADD_FAILURE and return nullopt, because the ASSERT macros need a void function, so
// callers have to check the result.
class Game : public Veilpane {
protected:
    // Submits the login form one way or another and follows the hand-off: the launcher
    // goes, nothing of the program is mapped during the pause, then the game window
    // comes. Returns the game window.
    std::optional<XWindow> HandOff(const std::string& name,
                                   const std::function<void()>& submit = {}) {
        FillLoginField(kNameField, name);
        // Filled last, so that the default submission, Return, is pressed right after typing in
        // this field.
        FillLoginField(kPasswordField, "secret");
        if (submit)
            submit();
        else
            X().Key(XK_Return);

        // The phase moves forward one step at most per poll. At least one poll therefore has to
        // see neither launcher nor game; a game window that turns up before such a poll fails the
        // hand-off.
        enum class Phase { Launcher, Pause, Game } phase = Phase::Launcher;
        Clock::time_point hidden{}, shown{};
        std::optional<XWindow> game;
        auto deadline = Clock::now() + 25s;
        while (phase != Phase::Game && Clock::now() < deadline) {
            // One snapshot per pass, so the launcher and the other windows are judged at the same
            // moment.
            std::vector<XWindow> mapped = MappedWindows();
            bool launcher = false;
            std::vector<XWindow> others;
            for (XWindow w : mapped) {
                // Either of the two windows counts as the launcher still being there; the pause
                // begins once both are gone.
                if (w == Back() || w == Fore())
                    launcher = true;
                else
                    others.push_back(w);
            }
            for (XWindow w : others) {
                // Checked in every phase, so a stray dialog or helper window fails the hand-off
                // even while the launcher is still up.
                if (X().Title(w) != kGameTitle) {
                    ADD_FAILURE() << "window " << w << " titled \"" << X().Title(w)
                                  << "\" is mapped during the hand-off";
                    return std::nullopt;
                }
            }
            if (phase == Phase::Launcher) {
                if (!others.empty()) {
                    ADD_FAILURE() << "the game window was shown while the launcher still was";
                    return std::nullopt;
                }
                if (!launcher) {
                    phase = Phase::Pause;
                    hidden = Clock::now();
                }
            } else {
                // Looked at before the game window, so a launcher that is mapped together with the
                // game fails instead of ending the wait.
                if (launcher) {
                    ADD_FAILURE() << "a launcher window was mapped again during the pause";
                    return std::nullopt;
                }
                if (!others.empty()) {
                    phase = Phase::Game;
                    shown = Clock::now();
                    // Should several arrive at once, the first is returned; that there is just one
                    // is for ExpectOnlyTheGameMapped to check.
                    game = others.front();
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        // The deadline passed. The phase reached tells which half of the hand-off got stuck.
        if (phase != Phase::Game) {
            ADD_FAILURE() << (phase == Phase::Launcher
                                  ? "the launcher never went away"
                                  : "no game window came after the launcher went")
                          << (App().Running() ? "" : " (the program ended)") << "; windows:\n"
                          << DescribeWindows() << "reports:\n"
                          << Describe(ReportsOf("")) << "stderr:\n"
                          << App().Stderr();
            return std::nullopt;
        }
        // A lower bound only: the pause is the program's, a slow machine makes it longer.
        auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(shown - hidden);
        // Both times are those of the polls that noticed the change. The launcher's going is
        // noticed a little late, which can make the measured pause about one poll shorter than the
        // real one.
        EXPECT_GE(pause.count(), 700) << "the game window came " << pause.count()
                                      << " ms after the launcher went, not after its pause";
        return game;
    }

    // The game window as the window manager manages it: maximized, and its browser's page
    // sized to its client area.
    void ExpectFittedPage(XWindow game, int fromSeq) {
        std::optional<Report> fitted;
        Rect client;
        // The result is dropped on purpose: the check after it repeats the comparison on the last
        // values read, so a failure can print them.
        WaitUntil(
            [&] {
                // Read again on each poll, because the window manager may still be changing the
                // size while the page catches up.
                client = GeometryOf(game);
                auto reports = ReportsOf("/play", fromSeq);
                // Searched from the newest report back, so an outdated size does not count: after
                // reports of 800 and then 1100 wide, the page is 1100 wide.
                for (auto r = reports.rbegin(); r != reports.rend(); ++r) {
                    if (IsSizeReport(*r)) {
                        fitted = *r;
                        break;
                    }
                }
                // Compared as text, and in CSS pixels, which equal the window's pixels only while
                // the page is neither zoomed nor scaled.
                return fitted && fitted->Get("innerWidth") == std::to_string(client.width) &&
                       fitted->Get("innerHeight") == std::to_string(client.height);
            },
            15s, 100ms);
        EXPECT_TRUE(fitted && fitted->Get("innerWidth") == std::to_string(client.width) &&
                    fitted->Get("innerHeight") == std::to_string(client.height))
            << "the window's client area is " << ToString(client) << "; the page's size reports:\n"
            << Describe(ReportsOf("/play", fromSeq));
    }

    // While the game runs, it is the program's only mapped window.
    void ExpectOnlyTheGameMapped(XWindow game) {
        std::vector<XWindow> mapped = MappedWindows();
        // Comparing with a list of one covers three failures at once: no window, an extra window
        // and a different window.
        EXPECT_EQ(mapped, std::vector<XWindow>{game})
            << mapped.size() << " windows mapped; back " << X().Viewable(Back()) << ", fore "
            << X().Viewable(Fore());
        EXPECT_EQ(GameWindows(), std::vector<XWindow>{game});
    }

    // The window manager closes the game, the launcher comes back and its close button
    // ends the program.
    void EndFromGame(XWindow game) {
        // The assertion below leaves this helper but not the test that called it, so tests call it
        // as their last step.
        X().RequestClose(game);
        ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";
        CloseWithButtonAndExpectCleanExit();
    }

    // Signs in and waits until the game page has loaded in the game window.
    std::optional<XWindow> StartGame(const std::string& name = "alice") {
        // A fatal failure in there returns from that function alone; HasFatalFailure is what stops
        // this one from going on without a launcher.
        StartAtLoginPage();
        if (HasFatalFailure())
            return std::nullopt;
        // Taken before the submission, so that a load report sent before the window was noticed
        // still counts.
        int from = LastSeq() + 1;
        auto game = HandOff(name);
        if (!game)
            return std::nullopt;
        ExpectFittedPage(*game, from);
        EXPECT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }))
            << "the game window did not get the focus";
        return game;
    }

    // What the page reported since seq, for the keys and the mouse only.
    std::vector<Report> InputReports(int fromSeq) {
        // Filters by exclusion: a report of an unexpected type stays in the list and so upsets the
        // exact count in the right-click test.
        std::vector<Report> input;
        for (const Report& r : ReportsOf("/play", fromSeq))
            if (r.type != "load" && r.type != "resize")
                input.push_back(r);
        return input;
    }
};

// ----------------------------------------------------------------------------
// The hand-off.

struct SubmitCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. The button's position
    // is passed in, because the table of cases is built before any launcher exists.
    void (*submit)(XClient&, Point signIn);
    // Two submissions, each of which would lead to the game address: once the game
    // closes, a late answer to the second must not open a game either.
    bool twice = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const SubmitCase& c, std::ostream* os) {
    *os << c.name;
}

class GameHandOff : public Game, public testing::WithParamInterface<SubmitCase> {};

TEST_P(GameHandOff, OpensOneMaximizedGameWindowFilledByTheGameAfterThePause) {
    ASSERT_NO_FATAL_FAILURE(StartAtLoginPage());
    int from = LastSeq() + 1;
    // Worked out while the login page is still on screen.
    Point signIn = OnLoginPage(kSignInButton);
    auto game = HandOff("alice", [&] { GetParam().submit(X(), signIn); });
    ASSERT_TRUE(game);

    std::vector<std::string> state;
    // The window manager sets these states in its own time, so they are polled for and not read
    // once.
    EXPECT_TRUE(WaitUntil([&] {
        state = X().NetWmState(*game);
        return Has(state, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               Has(state, "_NET_WM_STATE_MAXIMIZED_HORZ");
    })) << "state "
        << Describe(state);
    // The top edge is left out, since a title bar takes room above the client area. In a work area
    // of 1280x800 at 0,0 with a 24 pixel title bar, the client is at y 24 and 776 high, and 24 +
    // 776 still meets the bottom at 800.
    Rect area = X().WorkArea();
    Rect client = GeometryOf(*game);
    EXPECT_EQ(client.x, area.x) << ToString(client) << " in " << ToString(area);
    EXPECT_EQ(client.width, area.width) << ToString(client) << " in " << ToString(area);
    EXPECT_EQ(client.y + client.height, area.y + area.height)
        << ToString(client) << " in " << ToString(area);
    ExpectFittedPage(*game, from);
    ExpectOnlyTheGameMapped(*game);

    // The game's own page, drawn: its dark playfield rather than an empty white view.
    Picture screen;
    int dark = 0, total = 0;
    WaitUntil([&] {
        screen = X().Capture();
        Rect g = GeometryOf(*game);
        // Samples a coarse grid inside the window, clear of its edges, counting afresh for each
        // capture. A 1280x776 client gives 40 columns and 29 rows, so 1160 samples, of which 1044
        // have to be dark; the remaining tenth leaves room for brighter things on the page.
        dark = total = 0;
        for (int y = g.y + 60; y < g.y + g.height - 60; y += 23)
            for (int x = g.x + 20; x < g.x + g.width - 20; x += 31, ++total)
                dark += Dark(screen.At(x, y));
        return dark * 10 >= total * 9;
    });
    SaveScreenshot(X(), "game");
    EXPECT_GE(dark * 10, total * 9) << dark << " of " << total << " sampled pixels are dark";

    // No second game window follows, whatever else reached the game address.
    EXPECT_FALSE(WaitUntil([&] { return GameWindows().size() > 1; }, 2s))
        << GameWindows().size() << " game windows";
    EXPECT_TRUE(WaitForLoads("/play", 1));
    if (!GetParam().twice) {
        EndFromGame(*game);
        return;
    }
    X().RequestClose(*game);
    ExpectLauncherBackAndWorking();
}

// The last argument turns each case's name into the end of the test's name, so names have to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, GameHandOff,
    testing::Values(SubmitCase{"EnterInThePassword", [](XClient& x, Point) { x.Key(XK_Return); }},
                    SubmitCase{"SignInButton", [](XClient& x, Point p) { x.Click(p.x, p.y); }},
                    SubmitCase{"EnterTwice",
                               [](XClient& x, Point) {
                                   x.Key(XK_Return);
                                   x.Key(XK_Return);
                               },
                               true},
                    SubmitCase{"SignInButtonTwice",
                               [](XClient& x, Point p) {
                                   x.Click(p.x, p.y);
                                   x.Click(p.x, p.y);
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// In the game.

TEST_F(Game, F5ReloadsTheGamePageExactlyOnce) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    // The launcher's browser was on the game address too: count from when all is quiet.
    int before = Demo().GetCount("/play");
    // Two quiet seconds make the count a firm base. A late fetch by the launcher's browser would
    // otherwise be taken for a reload; here it stops the test.
    ASSERT_FALSE(WaitUntil([&] { return Demo().GetCount("/play") != before; }, 2s));
    int from = LastSeq() + 1;

    X().Key(XK_F5);
    EXPECT_TRUE(WaitUntil([&] { return Demo().GetCount("/play") == before + 1; }, 15s))
        << "/play fetched " << Demo().GetCount("/play") - before << " times after F5";
    // The count shows that the platform served the page, this report that the page also loaded.
    // Starting at from keeps the first load out.
    EXPECT_TRUE(WaitForReport(
        "/play", [](const Report& r) { return r.type == "load"; }, from))
        << "the game page did not load again";
    EXPECT_FALSE(WaitUntil([&] { return Demo().GetCount("/play") > before + 1; }, 4s))
        << "/play fetched " << Demo().GetCount("/play") - before
        << " times after one F5 press: the game page reloads more than once per press";
    ExpectOnlyTheGameMapped(*game);
    EndFromGame(*game);
}

TEST_F(Game, RightClickReachesThePageOnlyAsSpaceReleaseThenPress) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    Rect g = GeometryOf(*game);
    int from = LastSeq() + 1;
    // Button 3 is the right button in X.
    X().Click(g.x + g.width / 2, g.y + g.height / 2, 3);

    // One pair for the press and one for the release.
    EXPECT_TRUE(WaitUntil([&] { return InputReports(from).size() >= 4; }, 10s))
        << Describe(InputReports(from));
    // The result does not matter: this gives a surplus fifth report two seconds to arrive, so that
    // the exact count below means something.
    WaitUntil([&] { return InputReports(from).size() > 4; }, 2s);
    std::vector<Report> input = InputReports(from);
    std::ostringstream seen;
    seen << Describe(input);
    ASSERT_EQ(input.size(), 4u) << seen.str();
    for (size_t i = 0; i < input.size(); ++i) {
        // Reports 0 and 2 are the releases, 1 and 3 the presses that follow them.
        EXPECT_EQ(input[i].type, i % 2 == 0 ? "keyup" : "keydown") << seen.str();
        EXPECT_EQ(input[i].Get("key"), " ") << seen.str();
        EXPECT_EQ(input[i].Get("code"), "Space") << seen.str();
    }
    ExpectOnlyTheGameMapped(*game);
    EndFromGame(*game);
}

TEST_F(Game, EnterEscapeAndArrowKeysReachThePageAndCloseNothing) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    int from = LastSeq() + 1;
    struct KeyCase {
        XKeySym keysym;
        const char* key;
    };
    // All six keys differ, so one starting point serves the whole loop: no key's report can stand
    // in for another's.
    for (KeyCase k : {KeyCase{XK_Return, "Enter"}, KeyCase{XK_Escape, "Escape"},
                      KeyCase{XK_Left, "ArrowLeft"}, KeyCase{XK_Up, "ArrowUp"},
                      KeyCase{XK_Right, "ArrowRight"}, KeyCase{XK_Down, "ArrowDown"}}) {
        X().Key(k.keysym);
        EXPECT_TRUE(WaitForKeyDown("/play", k.key, from)) << Describe(InputReports(from));
        EXPECT_TRUE(WaitForReport(
            "/play", [&](const Report& r) { return r.type == "keyup" && r.Get("key") == k.key; },
            from))
            << Describe(InputReports(from));
    }
    // Passes only after the full three seconds, time enough for a delayed close to show.
    EXPECT_FALSE(WaitUntil([&] { return !X().Viewable(*game) || !App().Running(); }, 3s))
        << "the game window went";
    ExpectOnlyTheGameMapped(*game);
    EndFromGame(*game);
}

TEST_F(Game, ResizingRefitsTheBrowserToTheNewClientSize) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    Unmaximize(*game);
    // Waited for before resizing, because a window manager may override the size of a window it
    // still holds maximized.
    ASSERT_TRUE(WaitUntil([&] {
        return !Has(X().NetWmState(*game), "_NET_WM_STATE_MAXIMIZED_HORZ") &&
               !Has(X().NetWmState(*game), "_NET_WM_STATE_MAXIMIZED_VERT");
    })) << "still "
        << Describe(X().NetWmState(*game));

    int from = LastSeq() + 1;
    // The request goes through the window manager, which may shift the window to fit its frame, so
    // the size is checked below and the position is not.
    XMoveResizeWindow(X().Raw(), *game, 200, 150, 1100, 640);
    XSync(X().Raw(), False);
    ASSERT_TRUE(WaitUntil([&] {
        Rect g = GeometryOf(*game);
        return g.width == 1100 && g.height == 640;
    })) << "the window is "
        << ToString(GeometryOf(*game));
    // The exact size is part of the match, since a resize report left over from the unmaximizing
    // may still arrive after from was taken.
    EXPECT_TRUE(WaitForReport(
        "/play",
        [](const Report& r) {
            return r.type == "resize" && r.Get("innerWidth") == "1100" &&
                   r.Get("innerHeight") == "640";
        },
        from))
        << Describe(ReportsOf("/play", from));
    ExpectFittedPage(*game, from);
    SaveScreenshot(X(), "resized");
    ExpectOnlyTheGameMapped(*game);
    EndFromGame(*game);
}

// ----------------------------------------------------------------------------
// Back to the launcher.

// The part of the login page's brand panel that no sign-in changes, as on screen.
std::vector<uint32_t> BrandPanel(const Picture& screen, Point pageOrigin) {
    // Every second pixel of a 200x220 area, in a fixed order: 110 rows of 100 make 11000 values,
    // and the same index is the same spot in each capture.
    std::vector<uint32_t> pixels;
    for (int y = 60; y < 280; y += 2)
        for (int x = 10; x < 210; x += 2)
            pixels.push_back(screen.At(pageOrigin.x + x, pageOrigin.y + y));
    return pixels;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    // Compares up to the shorter list's end, so an empty list differs in nothing. Colour distances
    // up to 8 count as equal, which absorbs slight differences in drawing.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += ColourDistance(a[i], b[i]) > 8;
    return count;
}

TEST_F(Game, ClosingItShowsTheLauncherAgainForAnotherGameThenTheCloseButtonEndsAll) {
    ASSERT_NO_FATAL_FAILURE(StartAtLoginPage());
    Rect launcherAt = GeometryOf(Back());
    // Also used after the game, which works because the launcher is expected back at the same
    // place.
    Point page = OnLoginPage({0, 0});
    std::vector<uint32_t> brand;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<uint32_t> now = BrandPanel(X().Capture(), page);
        // Steady means two captures in a row that match. The first pass has nothing to compare
        // with, and without the empty check it would count as steady at once.
        bool steady = !brand.empty() && Differing(now, brand) == 0;
        brand = now;
        return steady;
    })) << "the login page does not settle";

    int from = LastSeq() + 1;
    auto first = HandOff("alice");
    ASSERT_TRUE(first);
    ExpectFittedPage(*first, from);

    X().RequestClose(*first);
    ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";
    // The launcher may be shown before the game window is destroyed, so its going is waited for.
    EXPECT_TRUE(WaitUntil([&] { return GameWindows().empty(); }))
        << GameWindows().size() << " game windows left";
    EXPECT_TRUE(App().Running());
    EXPECT_EQ(GeometryOf(Back()), launcherAt);
    int differing = 0;
    EXPECT_TRUE(WaitUntil([&] {
        differing = Differing(BrandPanel(X().Capture(), page), brand);
        // Fewer than one sample in fifty may differ: of 11000, 219 pass and 220 do not.
        return differing * 50 < int(brand.size());
    })) << "the launcher does not show the login page again: "
        << differing << " of " << brand.size() << " pixels of its brand panel differ";
    SaveScreenshot(X(), "launcher-again");

    // Moved on before the second sign-in. Otherwise the first game's size report, from a window
    // maximized in the same way, could satisfy the check on the second.
    from = LastSeq() + 1;
    auto second = HandOff("bob");
    ASSERT_TRUE(second);
    ExpectFittedPage(*second, from);
    EXPECT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *second; }));
    ExpectOnlyTheGameMapped(*second);
    SaveScreenshot(X(), "second-game");

    // The second round shows that the return to the launcher works repeatedly within one run of
    // the program.
    X().RequestClose(*second);
    ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back the second time";
    EXPECT_TRUE(WaitUntil([&] { return GameWindows().empty(); }))
        << GameWindows().size() << " game windows left";
    CloseWithButtonAndExpectCleanExit();
}

} // namespace
} // namespace vptest::e2e
