// The launcher's PNG strip buttons on screen, driven by real pointer input: one frame
// of the strip per state, composited over the skin, and BN_CLICKED once per click.
#include "buttons_fore/pair.h"
#include "support/process.h"
#include "support/shots.h"
#include "support/stderr_capture.h"
#include "support/strip.h"
#include "support/wait.h"

#include <thread>

namespace vptest {
namespace {

// Names a button and its click counter by pointers to members, because each RunPair makes a new
// fore window and no address from one run holds in the next.
struct ButtonCase {
    const char* name;
    // A function and not the strip itself, so that building the constants below at start-up does
    // not call for the picture yet.
    const Strip& (*strip)();
    // Skin pixels from the back window's top left corner. The fore window covers the back exactly,
    // so they serve as its client coordinates too.
    int skinX, skinY;
    FixtureButton FixtureFore::*button;
    std::atomic<int> FixtureFore::*clicks;
    friend void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }
};

// ButtonTest::Use keeps the address of a case, so these two live as long as the process.
const ButtonCase kMinimize{"Minimize", &MinimizeStrip,           kMinimizeX,
                           kMinimizeY, &FixtureFore::m_minimize, &FixtureFore::minimizeClicks};
const ButtonCase kClose{"Close", &CloseStrip,           kCloseX,
                        kCloseY, &FixtureFore::m_close, &FixtureFore::closeClicks};

// Numbers as ShownFrame gives them: 0 when no frame matches, then 1 to 4 in the order of the
// strip. Anything outside, such as -1 or 5, gives a question mark instead of reading past the
// table.
const char* FrameName(int frame) {
    static const char* names[] = {"no frame", "normal", "hover", "pressed", "disabled"};
    return frame >= 0 && frame <= 4 ? names[frame] : "?";
}

// Helpers that act on one chosen button. Use has to be called first, since the others follow
// m_case and m_place without a check, and it may be called again to turn to the other button.
class ButtonTest : public PairTest {
protected:
    void Use(const ButtonCase& c) {
        // Keeps a pointer, not a copy, so the case must outlive its use here; a temporary would
        // not do.
        m_case = &c;
        m_place = ButtonPlace{&c.strip(), c.skinX, c.skinY};
    }
    // Looks the button up anew on each call, so it works only while RunPair has the fore window
    // up.
    FixtureButton& Button() { return Fore().*(m_case->button); }
    int Clicks() { return (Fore().*(m_case->clicks)).load(); }
    int Width() const { return m_place.strip->FrameWidth(); }
    int Height() const { return m_place.strip->Height(); }

    void PointAtButton() {
        // Taken from X and not through OnMain, so the pointer can be sent to the button even while
        // the main thread is blocked.
        Rect back = BackRect();
        X().MovePointer(back.x + m_case->skinX + Width() / 2,
                        back.y + m_case->skinY + Height() / 2);
    }
    // Over the skin, well away from both buttons.
    void PointAway() {
        Rect back = BackRect();
        // At the settled place 240,160 this is screen point 1140,580.
        X().MovePointer(back.x + 900, back.y + 420);
    }

    // Waits for the button to show this frame; says what it shows instead.
    bool WaitForFrame(int frame, const std::string& when) {
        // Both are kept outside the lambda so that the report below uses the picture and the
        // position of the last attempt together.
        Picture screen;
        Rect back;
        bool shown = WaitUntil([&] {
            // The position is read just before each capture, so a pair that is still moving is
            // simply tried again.
            back = BackRect();
            screen = X().Capture();
            return ShownFrame(screen, back.x, back.y, m_place) == frame;
        });
        if (!shown) {
            SaveScreenshot(X(), std::string(m_case->name) + "-not-" + FrameName(frame));
            int actual = ShownFrame(screen, back.x, back.y, m_place);
            // ShownFrame only says which frame matches, if any; this compares with the expected
            // frame and lists where the pixels differ.
            FrameCheck check = CompareFrame(screen, back.x, back.y, m_place, frame);
            ADD_FAILURE() << m_case->name << " button " << when << ": expected its "
                          << FrameName(frame) << " frame (" << frame << "), the screen shows "
                          << FrameName(actual) << "; " << check.mismatches
                          << " pixels differ:" << check.first;
        }
        // The failure is already recorded, so a caller may ignore the result and go on, or wrap
        // the call in an ASSERT where the later steps would mean nothing without this frame.
        return shown;
    }

    // The frame stays for a while (the button is redrawn meanwhile where a test asks for it).
    void ExpectFrameStays(int frame, const std::string& when) {
        // Read once, so the pair must not be moved while this runs.
        Rect back = BackRect();
        int seen = frame;
        // A wait turned round: running out of time is the success, and the first capture with
        // another frame ends it and fails. A caller can therefore count on 600 ms having passed
        // when it succeeds.
        EXPECT_FALSE(WaitUntil(
            [&] {
                seen = ShownFrame(X().Capture(), back.x, back.y, m_place);
                return seen != frame;
            },
            600ms, 50ms))
            << m_case->name << " button " << when << ": the " << FrameName(frame)
            << " frame gave way to " << FrameName(seen);
    }

    // Null until Use is called.
    const ButtonCase* m_case = nullptr;
    ButtonPlace m_place{};
};

class Buttons : public ButtonTest, public testing::WithParamInterface<ButtonCase> {
protected:
    // A failed ASSERT here keeps the test's body from running, so the tests below may take the
    // strip and the skin as loaded.
    void SetUp() override {
        ASSERT_TRUE(GetParam().strip().Loaded()) << "cannot read the strip";
        ASSERT_TRUE(Skin().Loaded());
        Use(GetParam());
    }
};

TEST_P(Buttons, AreOneFrameBigAtTheLauncherPlaceAndShowTheNormalFrame) {
    RunPair([&] {
        RECT rect{};
        OnMain([&] {
            // The rectangle comes in screen coordinates and is then turned into the fore window's
            // own, so the result does not depend on where the pair stands.
            Button().GetWindowRect(&rect);
            Fore().ScreenToClient(&rect);
        });
        Rect expected{GetParam().skinX, GetParam().skinY, Width(), Height()};
        // The template gives the buttons other sizes than their strips' frames, so equality here
        // shows that the strip was loaded and its size taken over before the move.
        EXPECT_EQ((Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}),
                  expected)
            << "expected " << ToString(expected);
        // The frame size the button holds is checked apart from the size of its window, since
        // either could be wrong alone.
        EXPECT_EQ(Button().FrameWidth(), Width());
        EXPECT_EQ(Button().FrameHeight(), Height());
        WaitForFrame(1, "at start-up");
    });
}

TEST_P(Buttons, HoverPressAndReleaseShowTheirFramesAndClickExactlyOnce) {
    RunPair([&] {
        ASSERT_TRUE(WaitForFrame(1, "at start-up"));
        PointAtButton();
        // Not an ASSERT, here and below: the sequence goes on after a wrong frame, so the button
        // is released again in any case.
        WaitForFrame(2, "with the pointer resting on it");
        X().PressButton();
        WaitForFrame(3, "held down");
        SaveScreenshot(X(), "pressed");
        // Read after the wait for the pressed frame, so the press has had its time to be handled
        // and a click sent too early would show.
        EXPECT_EQ(Clicks(), 0) << "clicked on the press";
        X().ReleaseButton();
        // Waits for the first click, and the check further down then watches another 500 ms for a
        // second one. Testing for exactly 1 at once would miss a late double.
        EXPECT_TRUE(WaitUntil([&] { return Clicks() >= 1; })) << "no BN_CLICKED after the release";
        // The pointer has not moved since the press, so the button goes back to hover and not to
        // normal.
        WaitForFrame(2, "after the release");
        EXPECT_FALSE(WaitUntil([&] { return Clicks() > 1; }, 500ms))
            << Clicks() << " BN_CLICKED for one click";
        PointAway();
        WaitForFrame(1, "after the pointer left");
        EXPECT_EQ(Back().presses, 0) << "the press also reached the back window";
        EXPECT_EQ(Fore().oks + Fore().cancels, 0);
    });
}

// The hover arrives 1 ms after the pointer rests; when the program is busy, the press
// can be handled first, and the hover must not take the pressed look away.
TEST_P(Buttons, PressedBeforeTheHoverArrivesKeepsThePressedFrame) {
    RunPair([&] {
        ASSERT_TRUE(WaitForFrame(1, "at start-up"));
        // Set on the main thread and read on the script's, hence atomic.
        std::atomic<bool> busy{false};
        // The main thread busy for a moment, as with a page loading: pointer motion and
        // press are then waiting together.
        std::thread blocker([&] {
            // Runs on a thread of its own because the call holds its caller until the main thread
            // has finished; the script must stay free to move the pointer meanwhile.
            RunOnMain([&] {
                busy = true;
                std::this_thread::sleep_for(300ms);
            });
        });
        // Without this wait the pointer could arrive before the main thread is blocked, and hover
        // and press would be handled one by one as usual.
        ASSERT_TRUE(WaitUntil([&] { return busy.load(); }));
        // These two calls use only the X connection. Anything through OnMain would wait out the
        // 300 ms and spoil the order being tested.
        PointAtButton();
        X().PressButton();
        blocker.join();
        // Watches for a change only if the pressed frame came at all; otherwise the same fault
        // would be reported twice. The 600 ms watched leave ample room for a hover due after 1 ms.
        if (WaitForFrame(3, "pressed right after the pointer came"))
            ExpectFrameStays(3, "held down");
        // Looks at the state the button holds as well as at the screen, because a wrong state
        // shows only at the next redraw.
        EXPECT_NE(Button().State(), PNGBTN_HOVER)
            << "the hover that came after the press replaced the pressed state "
               "(CPngButton::OnMouseHover sets the hover frame even while the button is down)";
        X().ReleaseButton();
        EXPECT_TRUE(WaitUntil([&] { return Clicks() == 1; })) << Clicks() << " BN_CLICKED";
        WaitForFrame(2, "after the release");
    });
}

TEST_P(Buttons, DrawnWhileDisabledShowTheLastFrameUntilHovered) {
    RunPair([&] {
        ASSERT_TRUE(WaitForFrame(1, "at start-up"));
        OnMain([&] { Button().EnableWindow(FALSE); });
        ASSERT_TRUE(WaitForFrame(4, "disabled"));
        // A disabled button takes no clicks and keeps its look.
        PointAtButton();
        // Nothing waits between press and release, as a disabled button shows no pressed frame to
        // wait for.
        X().PressButton();
        X().ReleaseButton();
        // Also gives the click 600 ms to arrive before the counter is read below.
        ExpectFrameStays(4, "clicked while disabled");
        EXPECT_EQ(Clicks(), 0) << "a disabled button clicked";
        // The pointer has to be gone before the button is enabled, or a hover could change the
        // look that is checked next.
        PointAway();

        // Taken before enabling so that the redraw can be told apart. Without proof of a redraw,
        // the disabled frame could stay on screen merely because nothing was painted.
        int drawsBefore = Button().draws;
        OnMain([&] { Button().EnableWindow(TRUE); });
        EXPECT_TRUE(WaitUntil([&] { return Button().draws > drawsBefore; }))
            << "enabling the button did not redraw it";
        ExpectFrameStays(4, "enabled again, before the pointer came");
        // Enabling leaves the button's own state as it was; the hover that follows is what moves
        // it on.
        EXPECT_EQ(Button().State(), PNGBTN_DISABLED);

        PointAtButton();
        WaitForFrame(2, "enabled and hovered");
        PointAway();
        WaitForFrame(1, "enabled, after the pointer left");
    });
}

TEST_P(Buttons, ReleaseOutsideDoesNotClickAndLeavesTheNormalFrame) {
    RunPair([&] {
        ASSERT_TRUE(WaitForFrame(1, "at start-up"));
        PointAtButton();
        ASSERT_TRUE(WaitForFrame(2, "with the pointer resting on it"));
        X().PressButton();
        ASSERT_TRUE(WaitForFrame(3, "held down"));
        Rect back = BackRect();
        // The first step, 40 left and 30 down from the button's top left corner, is already
        // outside it; the last is at -160,120, where the release happens.
        for (int i = 1; i <= 4; ++i)
            X().MovePointer(back.x + GetParam().skinX - 40 * i, back.y + GetParam().skinY + 30 * i);
        X().ReleaseButton();
        // Watches the full 500 ms, since a wrong click could arrive some time after the release.
        EXPECT_FALSE(WaitUntil([&] { return Clicks() > 0; }, 500ms))
            << "a release outside the button clicked it";
        // Nothing is under the pointer any more: a lit button would invite a click.
        WaitForFrame(1, "after a press that was released outside it");
        SaveScreenshot(X());
    });
}

INSTANTIATE_TEST_SUITE_P(Launcher, Buttons, testing::Values(kMinimize, kClose),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// The strips' alpha on screen.

bool Greenish(uint32_t rgb) {
    // The colour is packed with red in the third byte, green in the second and blue in the lowest.
    int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    // Measures how far green stands out above the stronger of the other two. The pure key 0,255,0
    // gives 255, and an even mix of it with black still gives 128, while greys and white give 0.
    // Blended edges are thus caught as well as the plain key.
    return g - std::max(r, b) >= 60;
}

// Key-coloured pixels in a button's rectangle and a margin around it.
int CountGreen(const Picture& screen, const Rect& back, const ButtonCase& c, std::string* where) {
    // Reaches past the button's edge, so that a fringe of key colour just outside it is counted
    // too.
    constexpr int kMargin = 8;
    int count = 0;
    int width = c.strip().FrameWidth(), height = c.strip().Height();
    for (int y = c.skinY - kMargin; y < c.skinY + height + kMargin; ++y) {
        for (int x = c.skinX - kMargin; x < c.skinX + width + kMargin; ++x) {
            uint32_t rgb = screen.At(back.x + x, back.y + y);
            // The counter goes up only for green pixels, and for every one of them; just the first
            // four are described, which keeps the message short. The text is appended, so the
            // caller has to start with an empty string.
            if (Greenish(rgb) && count++ < 4)
                *where += " skin " + std::to_string(x) + "," + std::to_string(y) + " " +
                          ColourToString(rgb);
        }
    }
    return count;
}

class StripAlpha : public ButtonTest {};

TEST_F(StripAlpha, TranslucentEdgesBlendOverTheSkinWithoutKeyColourAndTheCloseStripIsOpaque) {
    // These first checks are about the pictures themselves: were both strips opaque or both
    // translucent, the run below would not tell the two ways of drawing apart.
    ASSERT_FALSE(CloseStrip().HasAlpha()) << "res/png/close.png has an alpha channel";
    ASSERT_TRUE(MinimizeStrip().HasAlpha()) << "res/png/minimize.png has no alpha channel";
    int translucent = 0;
    for (int y = 0; y < MinimizeStrip().Height(); ++y)
        for (int x = 0; x < MinimizeStrip().FrameWidth(); ++x) {
            // Alpha is the top byte. A pixel 0x80FFFFFF gives 128 and counts as translucent; 0 and
            // 255 do not, as neither needs blending.
            unsigned a = MinimizeStrip().At(1, x, y) >> 24;
            translucent += a > 0 && a < 255;
        }
    ASSERT_GT(translucent, 0) << "the minimize strip's normal frame has no translucent pixels";

    RunPair([&] {
        // Asks what the button decoded, where the checks above asked the test's own copy of the
        // strip.
        EXPECT_FALSE(Fore().m_close.StripHasAlpha()) << "the close strip decoded with alpha";
        EXPECT_TRUE(Fore().m_minimize.StripHasAlpha())
            << "the minimize strip decoded without alpha";
        Rect back = BackRect();
        // What lies beneath must not be green itself, or the scan could not tell.
        for (const ButtonCase* c : {&kMinimize, &kClose}) {
            // Takes 8 pixels of margin, as CountGreen does, and covers 41 rows by 43 columns from
            // there. The skin is laid over the root window's colour, because that shows wherever
            // the skin is translucent.
            for (int y = c->skinY - 8; y < c->skinY + 33; ++y)
                for (int x = c->skinX - 8; x < c->skinX + 35; ++x)
                    ASSERT_FALSE(Greenish(SkinImage::Over(Skin().At(x, y), XSession::kRootColour)))
                        << "the skin is green at " << x << "," << y;
        }
        for (const ButtonCase* c : {&kMinimize, &kClose}) {
            // Points the helpers at this button; PointAtButton and WaitForFrame below act on it.
            Use(*c);
            for (int frame : {1, 2}) {
                if (frame == 2)
                    PointAtButton();
                // The frame check composites the strip over the skin: for the minimize
                // strip that includes its translucent edges, for the close strip it is
                // the strip's own pixels.
                WaitForFrame(frame, "scanned for key colour");
                // Fresh for each frame, so that a message lists only the pixels of its own
                // picture.
                std::string where;
                // The picture that is saved is the one that is scanned, so a failure can be looked
                // up in it.
                Picture screen = SaveScreenshot(X(), std::string(c->name) + "-" + FrameName(frame));
                EXPECT_EQ(CountGreen(screen, back, *c, &where), 0)
                    << c->name << " button, " << FrameName(frame)
                    << " frame: key colour on screen:" << where;
            }
            // Ends the hover before the next button's turn, which starts by expecting the normal
            // frame.
            PointAway();
            WaitForFrame(1, "after the pointer left");
        }
    });
}

// A strip that is not there, or is there but cannot serve: the button keeps its
// template's size (so that it can still be found and clicked), draws nothing, and one
// line on stderr names the picture and what is wrong with it.
struct BadStrip {
    const char* name;
    UINT resource;
    // A piece of text that the line on stderr must contain, not the whole line.
    const char* why;
    friend void PrintTo(const BadStrip& c, std::ostream* os) { *os << c.name; }
};

class UnusableStrip : public ButtonTest, public testing::WithParamInterface<BadStrip> {};

TEST_P(UnusableStrip, LeavesTheTemplateSizeDrawsNothingAndSaysWhichPictureAndWhy) {
    Use(kMinimize);
    // Begins before RunPair, because the strips are loaded in OnInitDialog and the complaint comes
    // while the dialog starts.
    StderrCapture capture;
    RunPair(
        [&] {
            // Both sizes stay 0 for every unusable strip, even for the one of 3 x 25 pixels that
            // does have a height.
            EXPECT_EQ(Fore().m_minimize.FrameWidth(), 0);
            EXPECT_EQ(Fore().m_minimize.FrameHeight(), 0);
            RECT rect{};
            OnMain([&] {
                Fore().m_minimize.GetWindowRect(&rect);
                Fore().ScreenToClient(&rect);
            });
            // The template's 39 x 27 dialog units, moved where the launcher puts the button.
            Rect expected{kMinimizeX, kMinimizeY, DialogUnitsToPixelsX(39),
                          DialogUnitsToPixelsY(27)};
            Rect actual{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
            EXPECT_EQ(actual, expected)
                << "expected " << ToString(expected) << ", is " << ToString(actual);

            // Drawing nothing: the skin shows through the button's rectangle, hovered or
            // not, except where the close button lies under it.
            auto underClose = [](int x, int y) {
                // Takes skin coordinates. The right and bottom edges are left out, so neighbouring
                // pixels of the skin are still checked.
                return x >= kCloseX && x < kCloseX + CloseStrip().FrameWidth() && y >= kCloseY &&
                       y < kCloseY + CloseStrip().Height();
            };
            // Scans the window's real rectangle, which here has the template's size; the strip's
            // frame size would leave part of it unchecked.
            auto onlySkin = [&](std::string* first) {
                Rect back = BackRect();
                Picture screen = X().Capture();
                int wrong = 0;
                for (int y = actual.y; y < actual.y + actual.height; ++y)
                    for (int x = actual.x; x < actual.x + actual.width; ++x) {
                        if (underClose(x, y))
                            continue;
                        uint32_t expectedColour =
                            SkinImage::Over(Skin().At(x, y), XSession::kRootColour);
                        uint32_t shown = screen.At(back.x + x, back.y + y);
                        // Small differences from blending are let through. Every pixel beyond the
                        // tolerance is counted, but only the first four are described.
                        if (ColourDistance(expectedColour, shown) > kColourTolerance && wrong++ < 4)
                            *first += " skin " + std::to_string(x) + "," + std::to_string(y) +
                                      ": " + ColourToString(shown) + " for " +
                                      ColourToString(expectedColour);
                    }
                return wrong == 0;
            };
            std::string first;
            // The comma clears the text before each attempt, so the message holds only the pixels
            // of the last one.
            EXPECT_TRUE(WaitUntil([&] { return first.clear(), onlySkin(&first); }))
                << "the button without a strip draws:" << first;
            PointAway();
            int draws = Fore().m_minimize.draws;
            Rect back = BackRect();
            // Aims at the middle of the actual window. PointAtButton would use half of the strip's
            // frame, which is not this button's size here.
            X().MovePointer(back.x + actual.x + actual.width / 2,
                            back.y + actual.y + actual.height / 2);
            // The hover state shows that the button still follows the pointer, and the higher
            // count shows that it was painted again. Only then does the next scan say anything
            // about what it draws.
            EXPECT_TRUE(WaitUntil([&] {
                return Fore().m_minimize.State() == PNGBTN_HOVER && Fore().m_minimize.draws > draws;
            })) << "the hovered button was not redrawn";
            first.clear();
            EXPECT_TRUE(onlySkin(&first)) << "the hovered button without a strip draws:" << first;
            SaveScreenshot(X());

            // The other button is not affected.
            Use(kClose);
            WaitForFrame(1, "next to a button without a strip");
            // Clicks the minimize button by its rectangle, although the helpers were just turned
            // to the close button.
            X().Click(back.x + actual.x + actual.width / 2, back.y + actual.y + actual.height / 2);
            EXPECT_TRUE(WaitUntil([&] { return Fore().minimizeClicks == 1; }))
                << "a click where the button is did not click it";
        },
        FixtureOptions{.minimizeStrip = GetParam().resource});
    // Stopped only after the pair is closed, so a second complaint at any point of the run, such
    // as one for each redraw, is caught too.
    std::string err = capture.Stop();
    // Keeps the program's own lines and leaves out what others, such as GTK, may write to stderr.
    std::vector<std::string> lines = LinesWith(err, "veilpane:");
    // An ASSERT, because the checks below read lines[0], which an empty list does not have.
    ASSERT_EQ(lines.size(), 1u) << "stderr:\n" << err;
    // For the case Missing this makes "PNG resource 9199".
    std::string resource = "PNG resource " + std::to_string(GetParam().resource);
    EXPECT_NE(lines[0].find(resource), std::string::npos)
        << "does not name " << resource << ": " << lines[0];
    EXPECT_NE(lines[0].find(GetParam().why), std::string::npos) << lines[0];
}

// The first three give no picture at all. The last is refused for its width: four frames do not
// fit into 3 pixels, as 3 / 4 is 0 in whole numbers.
INSTANTIATE_TEST_SUITE_P(
    Strips, UnusableStrip,
    testing::Values(BadStrip{"Missing", kMissingStrip, "is missing"},
                    BadStrip{"Truncated", kTruncatedStrip, "could not be decoded"},
                    BadStrip{"Empty", kEmptyStrip, "could not be decoded"},
                    BadStrip{"NarrowerThanFourPixels", kNarrowStrip, "3 pixels wide"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest
