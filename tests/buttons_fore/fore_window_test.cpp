// The colour-keyed fore window over the skin: it covers the back window wherever that
// goes, stays out of the taskbar, lets presses on its background through to the skin,
// and closes the pair with OK or Cancel.
#include "buttons_fore/pair.h"
#include "skin/back_switch.h"
#include "support/shots.h"
#include "support/strip.h"
#include "support/wait.h"

#include <X11/keysym.h>

#include <algorithm>

namespace vptest {
namespace {

// Matches whole names only, and an empty list gives false, so the checks for absent states also
// pass on a window that carries no states at all.
bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Scripts run on a thread of their own. Calls into the windows therefore go through OnMain, while
// geometry and pictures are read from the X server, which shows what is really on screen and not
// what the program believes.
class ForeWindowTest : public PairTest {
protected:
    // Returns a new rectangle and leaves r alone, so each step of a drag can be worked out from
    // the same start and no error adds up.
    Rect Moved(const Rect& r, int dx, int dy) { return {r.x + dx, r.y + dy, r.width, r.height}; }

    // Both buttons drawn in their normal frame where the back window is now: the fore
    // window is on top and its content came along.
    void ExpectButtonsShown(const std::string& when) {
        // The order matters to the failure message below: index 0 is reported as minimize, index 1
        // as close.
        ButtonPlace places[] = {{&MinimizeStrip(), kMinimizeX, kMinimizeY},
                                {&CloseStrip(), kCloseX, kCloseY}};
        // Kept outside the lambda so that the failure message judges the last picture that was
        // refused, not a fresh one that might look right by then.
        Picture screen;
        bool shown = WaitUntil([&] {
            // Read again on every pass, because the pair may still be moving; a capture taken
            // halfway through a move fails and the next pass compares at the new place.
            Rect back = BackRect();
            screen = X().Capture();
            return std::all_of(std::begin(places), std::end(places), [&](const ButtonPlace& p) {
                return ShownFrame(screen, back.x, back.y, p) == 1;
            });
        });
        if (!shown) {
            SaveScreenshot(X(), "buttons-missing");
            Rect back = BackRect();
            ADD_FAILURE() << when << ": the buttons do not show their normal frame over the back "
                          << "window at " << ToString(back) << "; minimize shows frame "
                          << ShownFrame(screen, back.x, back.y, places[0]) << ", close frame "
                          << ShownFrame(screen, back.x, back.y, places[1]);
        }
    }
};

TEST_F(ForeWindowTest, CoversTheBackAtStartUpAndAfterEveryKindOfMove) {
    // Must be set before RunPair: with m_settle true, FindWindows would move the pair to 240,160
    // before the script, and the window manager's own placement could no longer be seen.
    m_settle = false;
    RunPair([&] {
        Rect area = X().WorkArea();
        // Half of the space left over goes on each side: in an area 1000 wide from x 0, a window
        // 800 wide would start at 100. The work area is used, not the whole screen, so space kept
        // for panels does not count.
        Rect centred{area.x + (area.width - SkinImage::kWidth) / 2,
                     area.y + (area.height - SkinImage::kHeight) / 2, SkinImage::kWidth,
                     SkinImage::kHeight};
        if (!WaitForCover(&centred)) {
            SaveScreenshot(X(), "start-up");
            ADD_FAILURE() << "at start-up: expected both at " << ToString(centred) << ", "
                          << DescribePair()
                          << ". Where the program's idea of the back window differs from X, it "
                             "took a configure event of the window manager's placement for a "
                             "move, and the fore window followed that.";
        }
        ExpectButtonsShown("at start-up");

        // The move takes its target as arguments, so the coordinates in the table are both the
        // request and the place expected afterwards.
        struct Move {
            const char* name;
            int x, y;
            std::function<void(int, int)> move;
        };
        // The moves build on each other, each starting where the one before ended. All targets
        // differ, so a move that did nothing cannot pass by chance. The last has x -300, which
        // puts the window's left 300 pixels off the screen.
        const Move moves[] = {
            {"moved by the program", 100, 120,
             [&](int x, int y) {
                 // SWP_NOSIZE makes the two zeros for the size count for nothing, and SWP_NOZORDER
                 // does the same for the null window, so only the position changes.
                 OnMain(
                     [&] { Back().SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
             }},
            {"moved by the window manager", 420, 260,
             [&](int x, int y) { MoveByWindowManager(X(), BackWindow(), x, y); }},
            {"moved partly off the screen", -300, 520,
             [&](int x, int y) { MoveByWindowManager(X(), BackWindow(), x, y); }},
        };
        for (const Move& m : moves) {
            Rect expected{m.x, m.y, SkinImage::kWidth, SkinImage::kHeight};
            m.move(m.x, m.y);
            EXPECT_TRUE(WaitForCover(&expected))
                << m.name << ": expected both at " << ToString(expected) << ", " << DescribePair();
        }
        // Looks at the buttons only once, at the last place. The loop uses EXPECT, so this runs
        // even if one of the moves went wrong.
        ExpectButtonsShown("after the moves");
        SaveScreenshot(X());
    });
}

TEST_F(ForeWindowTest, PressOnItsBackgroundDragsTheBackAndTheForeFollowsDuringTheDrag) {
    RunPair([&] {
        // An opaque point of the skin where the fore window shows only its key colour.
        auto points = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
        // A failed ASSERT leaves only the script's lambda; RunPair still closes the pair
        // afterwards.
        ASSERT_FALSE(points.empty());
        // The middle entry, in range for any list that is not empty: 5 points give index 2.
        const SkinPixel at = points[points.size() / 2];
        // Every position expected later is worked out from this one reading, taken before the
        // press.
        const Rect start = BackRect();
        const Point from{start.x + at.x, start.y + at.y};
        constexpr int kSteps = 6, kDx = -180, kDy = 90;

        X().MovePointer(from.x, from.y);
        X().PressButton();
        // The press went through the fore window to the skin, which began its drag.
        ASSERT_TRUE(WaitUntil([&] { return Back().presses == 1; }))
            << "a press on the fore window's background at skin " << at.x << "," << at.y
            << " did not reach the back window";
        for (int i = 1; i <= kSteps; ++i) {
            // Multiplying before dividing keeps the steps exact: each adds -30 and 15, so step 2
            // is -60,30 and step 6 is the full -180,90.
            int dx = kDx * i / kSteps, dy = kDy * i / kSteps;
            X().MovePointer(from.x + dx, from.y + dy);
            Rect expected = Moved(start, dx, dy);
            // Waiting at every step, with the button still held, is what proves that the fore
            // window follows during the drag and does not merely catch up at its end.
            if (!WaitForCover(&expected)) {
                ADD_FAILURE() << "step " << i << " with the button held: expected both at "
                              << ToString(expected) << ", " << DescribePair();
                // Leaves the loop but not the script, so that the button is still released below.
                // The desktop is shared by all tests of the process, and a button left down would
                // disturb the next ones.
                break;
            }
        }
        SaveScreenshot(X(), "held");
        X().ReleaseButton();
        const Rect end = Moved(start, kDx, kDy);
        EXPECT_TRUE(WaitForCover(&end)) << "after the release: " << DescribePair();
        ExpectButtonsShown("after the drag");

        // The drag ended with the release: moving on moves nothing.
        X().MovePointer(from.x + kDx + 40, from.y + kDy + 30);
        // Passes only if neither window leaves the end position for the whole 500 ms; the first
        // change seen ends the wait and fails.
        EXPECT_FALSE(WaitUntil([&] { return BackRect() != end || ForeRect() != end; }, 500ms))
            << "the pair moved after the button was released: " << DescribePair();
        SaveScreenshot(X());
    });
}

TEST_F(ForeWindowTest, PressOnAButtonMovesNothing) {
    RunPair([&] {
        const Rect start = BackRect();
        const ButtonPlace close{&CloseStrip(), kCloseX, kCloseY};
        // A point inside the close button, given from its top left corner; adding the start of the
        // back window turns skin pixels into screen pixels.
        const Point centre{start.x + kCloseX + 11, start.y + kCloseY + 12};
        X().MovePointer(centre.x, centre.y);
        Picture screen;
        // The hover frame (2) shows that the pointer has arrived on the button, so the press that
        // follows is known to be aimed at it.
        ASSERT_TRUE(WaitUntil([&] {
            screen = X().Capture();
            return ShownFrame(screen, start.x, start.y, close) == 2;
        })) << "the close button under the pointer shows frame "
            << ShownFrame(screen, start.x, start.y, close);
        X().PressButton();
        // The button has the press: it shows its pressed frame.
        EXPECT_TRUE(WaitUntil([&] {
            screen = X().Capture();
            return ShownFrame(screen, start.x, start.y, close) == 3;
        })) << "the pressed close button shows frame "
            << ShownFrame(screen, start.x, start.y, close);
        // Goes as far as 120 left and 100 down from the press, well clear of the button, and
        // watches 300 ms after each step for a pair that starts to follow.
        for (int i = 1; i <= 4; ++i) {
            X().MovePointer(centre.x - 30 * i, centre.y + 25 * i);
            EXPECT_FALSE(
                WaitUntil([&] { return BackRect() != start || ForeRect() != start; }, 300ms))
                << "step " << i
                << " of a drag from the close button moved the pair: " << DescribePair();
        }
        X().ReleaseButton();
        // Counted by FixtureBack::OnLButtonDown, so a press that leaked through without moving
        // anything is caught as well.
        EXPECT_EQ(Back().presses, 0) << "the back window had the press";
        EXPECT_TRUE(WaitForCover(&start)) << DescribePair();
    });
}

TEST_F(ForeWindowTest, HasNoTaskbarEntryAndIsTransientForTheBack) {
    RunPair([&] {
        std::vector<std::string> fore;
        // The window manager writes the states once it manages the windows.
        EXPECT_TRUE(WaitUntil([&] {
            fore = X().NetWmState(ForeWindow());
            return Has(fore, "_NET_WM_STATE_SKIP_TASKBAR") && Has(fore, "_NET_WM_STATE_SKIP_PAGER");
        })) << "the fore window's _NET_WM_STATE lacks the skip states";
        // A window without the hint gives 0, which cannot equal the back window's id, so a missing
        // hint fails here too.
        EXPECT_EQ(X().TransientFor(ForeWindow()).value_or(0), BackWindow());

        std::vector<std::string> back = X().NetWmState(BackWindow());
        EXPECT_FALSE(Has(back, "_NET_WM_STATE_SKIP_TASKBAR"))
            << "the back window has no taskbar entry";
        EXPECT_FALSE(Has(back, "_NET_WM_STATE_SKIP_PAGER"));
        // No hint and a hint of 0 are both accepted: either way the back window belongs to no
        // other.
        EXPECT_EQ(X().TransientFor(BackWindow()).value_or(0), 0u);
    });
}

// ----------------------------------------------------------------------------
// Minimized with the back window and restored by the window manager.

struct MinimizeCase {
    // Also becomes the last part of the test's name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    const char* name;
    // Called on the script's thread, so a case that touches the windows directly has to go through
    // OnMain itself.
    std::function<void(PairTest&)> minimize;
    // Found by googletest through the argument's type; without it a failure would print the
    // parameter as raw bytes.
    friend void PrintTo(const MinimizeCase& c, std::ostream* os) { *os << c.name; }
};

class ForeWindowMinimized : public ForeWindowTest,
                            public testing::WithParamInterface<MinimizeCase> {};

TEST_P(ForeWindowMinimized, HidesWithTheBackAndComesBackExactlyOverIt) {
    RunPair([&] {
        // Away from where the window manager would put a window of its own choosing.
        const Rect before{310, 140, SkinImage::kWidth, SkinImage::kHeight};
        OnMain([&] {
            Back().SetWindowPos(nullptr, before.x, before.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        });
        ASSERT_TRUE(WaitForCover(&before)) << DescribePair();

        GetParam().minimize(*this);
        // Both must be hidden in the same pass; one window hidden while the other still shows does
        // not count.
        EXPECT_TRUE(WaitUntil([&] {
            return !X().Viewable(BackWindow()) && !X().Viewable(ForeWindow());
        })) << "minimized: "
            << DescribePair();
        SaveScreenshot(X(), "minimized");
        // Still hidden a moment later: nothing showed the fore window on its own.
        EXPECT_FALSE(WaitUntil([&] { return X().Viewable(ForeWindow()); }, 500ms))
            << "the fore window came back while the back window is minimized";

        // Only the back window is activated. The fore window has to return on its own account,
        // which is what the next check relies on.
        X().Activate(BackWindow());
        EXPECT_TRUE(WaitForCover(&before)) << "restored: " << DescribePair();
        ExpectButtonsShown("after the restore");
        SaveScreenshot(X());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ForeWindowMinimized,
    testing::Values(
        MinimizeCase{"WindowManagerIconifies", [](PairTest& t) { t.X().Iconify(t.BackWindow()); }},
        MinimizeCase{"BackSwitchMessage",
                     [](PairTest& t) {
                         // SendMessage returns after the message has been handled, so the request
                         // has reached the back window when OnMain is done.
                         OnMain([&] { t.Back().SendMessage(WM_BACKSWITCH, BACKSWITCH_MINIMIZE); });
                     }},
        // As the launcher's minimize button does it: the fore window first, then the back.
        MinimizeCase{"ForeThenBack",
                     [](PairTest& t) {
                         OnMain([&] {
                             // Posted, not sent: this one waits in the queue while the message to
                             // the back window below is handled at once, so the pair must cope
                             // with the fore window's request coming late.
                             t.Fore().PostMessage(WM_SYSCOMMAND, SC_MINIMIZE);
                             t.Back().SendMessage(WM_BACKSWITCH, BACKSWITCH_MINIMIZE);
                         });
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// OK and Cancel of the fore window end the back window's modal loop.

struct CloseCase {
    const char* name;
    std::function<void(PairTest&)> close;
    // Decides which of the fixture's two counters has to be 1 after the close.
    bool ok; // through the fore window's OK, else its Cancel
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class ForeWindowClose : public ForeWindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(ForeWindowClose, ClosesTheBackWindow) {
    // The result is checked after RunPair, since DoModal's value exists only once the modal loop
    // has returned.
    std::intptr_t result = RunPair([&] {
        GetParam().close(*this);
        EXPECT_TRUE(WaitUntil([&] { return Ended(); }))
            << "the back window's modal loop still runs; " << DescribePair();
        // A sum of 1 means that exactly one of the handlers ran, once; the next line then tells
        // which one.
        EXPECT_EQ(Fore().oks + Fore().cancels, 1);
        EXPECT_EQ(Fore().oks, GetParam().ok ? 1 : 0);
        // Asked of the X server and waited for, because the end of the modal loop alone does not
        // show that both windows are gone.
        EXPECT_TRUE(WaitUntil([&] {
            return !X().Exists(BackWindow()) && !X().Exists(ForeWindow());
        })) << "windows left: "
            << DescribePair();
    });
    // The back window closes as a dialog does when asked to close: Cancel.
    EXPECT_EQ(result, IDCANCEL);
}

// Sends the command straight to the fore window as a button's click would arrive: the id in the
// low word and BN_CLICKED, which is 0, in the high word. IDOK, which is 1, thus gives a wParam of
// 1.
void SendCommand(PairTest& t, int command) {
    OnMain([&] { t.Fore().SendMessage(WM_COMMAND, MAKEWPARAM(WORD(command), BN_CLICKED)); });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ForeWindowClose,
    testing::Values(CloseCase{"Ok", [](PairTest& t) { SendCommand(t, IDOK); }, true},
                    CloseCase{"Cancel", [](PairTest& t) { SendCommand(t, IDCANCEL); }, false},
                    CloseCase{"EscapeKey",
                              [](PairTest& t) {
                                  // The key goes to whichever window has the focus, so the fore
                                  // window has to be active before Escape is pressed.
                                  t.X().Activate(t.ForeWindow());
                                  // A failure here ends only this lambda; the test itself goes on
                                  // and also reports that the modal loop still runs.
                                  ASSERT_TRUE(WaitUntil([&] {
                                      return t.X().ActiveWindow() == t.ForeWindow();
                                  })) << "the fore window did not become active";
                                  t.X().Key(XK_Escape);
                              },
                              false},
                    CloseCase{"WindowManagerCloses",
                              [](PairTest& t) { t.X().RequestClose(t.ForeWindow()); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest
