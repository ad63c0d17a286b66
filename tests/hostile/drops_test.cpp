// Drops on either window's page. Files dropped from another program: nothing happens
// to the page; that drop is a real one, by the drag-and-drop protocol of X (XDND) from a
// source window of the test's own, offering a local file as a link and as text. Text and
// addresses dragged within the page by the player's pointer: the page gets them.
#include "hostile/hostile_run.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>

namespace vptest::hostile {
namespace {

constexpr uint32_t kMagenta = 0xff00ff;

class XdndSource {
public:
    XdndSource(const XClient& x, const std::string& uri) : m_x(x), m_display(x.Raw()), m_uri(uri) {
        m_window = XCreateSimpleWindow(m_display, x.Root(), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, Atom("XdndSelection"), m_window, CurrentTime);
        XSync(m_display, False);
    }
    ~XdndSource() {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    // Enters target at the root point, moves there, drops, and answers the target's
    // requests for the data meanwhile. True when the target said it was finished.
    bool DropOn(XWindow target, int x, int y) {
        Send(target, "XdndEnter",
             {long(m_window), 5L << 24, long(Atom("text/uri-list")), long(Atom("text/plain")), 0});
        Send(target, "XdndPosition",
             {long(m_window), 0, (long(x) << 16) | y, CurrentTime, long(Atom("XdndActionCopy"))});
        Serve(target, "XdndStatus", 5s);
        Send(target, "XdndDrop", {long(m_window), 0, CurrentTime, 0, 0});
        return Serve(target, "XdndFinished", 10s);
    }

private:
    unsigned long Atom(const char* name) { return XInternAtom(m_display, name, False); }

    void Send(XWindow target, const char* type, std::initializer_list<long> data) {
        m_x.SendMessage(target, target, type, data);
    }

    // Answers requests for the data until the target sends this message.
    bool Serve(XWindow, const char* awaited, std::chrono::milliseconds timeout) {
        return WaitUntil(
            [&] {
                XEvent event;
                while (XCheckTypedWindowEvent(m_display, m_window, SelectionRequest, &event))
                    Answer(event.xselectionrequest);
                while (XCheckTypedWindowEvent(m_display, m_window, ClientMessage, &event)) {
                    if (event.xclient.message_type == Atom(awaited))
                        return true;
                }
                return false;
            },
            timeout, 10ms);
    }

    void Answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        std::string text;
        if (request.target == Atom("text/uri-list"))
            text = m_uri + "\r\n";
        else if (request.target == Atom("text/plain") || request.target == Atom("UTF8_STRING"))
            text = m_uri;
        if (!text.empty()) {
            XChangeProperty(m_display, request.requestor, request.property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                            int(text.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XSync(m_display, False);
    }

    const XClient& m_x;
    Display* m_display;
    std::string m_uri;
    Window m_window;
};

enum class Target { Launcher, Game };

struct DropCase {
    const char* name;
    Target target;
    const char* page; // what the window shows; the drop page takes drops
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DropRun : public HostileRun {
protected:
    // The page shown and loaded in the launcher, or in the game window (the launcher's
    // copy of a game page may load too): its window, or nothing after a failure.
    std::optional<XWindow> Open(Target target, const std::string& page) {
        if (target == Target::Launcher) {
            Launch(page);
            if (HasFatalFailure())
                return std::nullopt;
            EXPECT_TRUE(WaitForLoads(page, 1)) << page << " did not load";
            return Fore();
        }
        auto game = OpenGameOn(page + "?username=alice");
        if (!game)
            return std::nullopt;
        EXPECT_TRUE(WaitForReport(
            page, [](const Report& r) { return r.type == "load" && r.Get("view") == "game"; }))
            << page << " did not load in the game window";
        return game;
    }
};

class FileDrop : public DropRun, public testing::WithParamInterface<DropCase> {};

// The file is a page that would show magenta all over, dropped on a page that takes
// drops: the page stays as it was, and neither sees the drag nor gets the file.
TEST_P(FileDrop, LeavesThePageAsItWas) {
    std::filesystem::path file = Dirs().Home() / "dropped.html";
    WriteFile(file, "<!doctype html><body style='background:#ff00ff'>dropped</body>");
    std::string uri = "file://" + file.string();

    const std::string page = GetParam().page;
    std::optional<XWindow> shown = Open(GetParam().target, page);
    ASSERT_TRUE(shown && !HasFailure());
    XWindow target = *shown;
    Point at = InLoginPage();
    if (GetParam().target == Target::Game) {
        Rect g = GeometryOf(target);
        at = {g.x + g.width / 2, g.y + g.height / 2};
    }
    int loads = Loads(page);
    X().MovePointer(at.x, at.y);
    {
        XdndSource source(X(), uri);
        // A drop nobody answers would leave the player's file manager waiting.
        EXPECT_TRUE(source.DropOn(target, at.x, at.y)) << "the drop was never answered";
    }
    // What a drop would load has had its time.
    std::this_thread::sleep_for(3s);
    SaveScreenshot(X(), "after-drop");
    EXPECT_NE(X().Pixel(at.x, at.y), kMagenta) << "the dropped file is shown";
    EXPECT_EQ(Loads(page), loads) << "the page was loaded again";
    EXPECT_EQ(Demo().CountReports({{"type", "dragenter"}}), 0) << "the page saw the drag";
    EXPECT_EQ(Demo().CountReports({{"type", "drop"}}), 0) << "the page got the file";
    EXPECT_TRUE(App().Running());
    if (GetParam().target == Target::Game) {
        X().RequestClose(target);
        ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the launcher did not come back";
    }
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FileDrop,
    testing::Values(DropCase{"OnTheSignInPage", Target::Launcher, "/client_login.html"},
                    DropCase{"OnALauncherPageThatTakesDrops", Target::Launcher,
                             "/test/hostile_drop.html"},
                    DropCase{"OnAGamePageThatTakesDrops", Target::Game, "/test/hostile_drop.html"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InPageCase {
    const char* name;
    Target target;
    Point source;                 // in page pixels
    std::string member, expected; // what the drop report holds
};

void PrintTo(const InPageCase& c, std::ostream* os) {
    *os << c.name;
}

class InPageDrag : public DropRun, public testing::WithParamInterface<InPageCase> {
protected:
    static constexpr const char* kPage = "/test/drag_inside.html";
    static constexpr Point kZone{410, 180};

    // The player presses on the source, moves until the page starts its drag, and on to
    // the zone in steps, as a hand does: there the hand wavers until the page has seen
    // the drag come in, comes to rest, and lets go once the page has seen it there (the
    // page's answer to the last move decides whether a drop happens).
    void DragToZone(Point origin, Point source) {
        Point from{origin.x + source.x, origin.y + source.y};
        Point to{origin.x + kZone.x, origin.y + kZone.y};
        X().MovePointer(from.x, from.y);
        X().PressButton();
        Point at = from;
        auto moveTo = [&](Point p) {
            at = p;
            X().MovePointer(at.x, at.y);
            std::this_thread::sleep_for(50ms);
        };
        // A link's drag starts only 40 pixels away.
        for (int i = 1; i <= 12; ++i)
            moveTo({from.x + 4 * i, from.y});
        EXPECT_TRUE(WaitForReport(kPage, [](const Report& r) { return r.type == "dragstart"; }))
            << "the page never started its drag";
        const int steps = 10;
        Point start = at;
        for (int i = 1; i <= steps; ++i)
            moveTo(
                {start.x + (to.x - start.x) * i / steps, start.y + (to.y - start.y) * i / steps});
        int wavers = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                moveTo({to.x + (++wavers % 2) * 3, to.y});
                return Demo().CountReports({{"type", "dragenter"}, {"page", kPage}}) > 0;
            },
            5s, 50ms))
            << "the drag never entered the drop zone";
        moveTo({to.x + 1, to.y + 1});
        const std::string x = std::to_string(kZone.x + 1), y = std::to_string(kZone.y + 1);
        EXPECT_TRUE(WaitForReport(
            kPage,
            [&](const Report& r) {
                return r.type == "dragover" && r.Get("x") == x && r.Get("y") == y;
            },
            0, 5s))
            << "the page never saw the drag come to rest";
        X().ReleaseButton();
    }
};

TEST_P(InPageDrag, DropsOnThePage) {
    const InPageCase& c = GetParam();
    std::optional<XWindow> shown = Open(c.target, kPage);
    ASSERT_TRUE(shown && !HasFailure());
    Point origin = OnLoginPage({0, 0});
    if (c.target == Target::Game) {
        Rect g = GeometryOf(*shown);
        origin = {g.x, g.y};
    }
    int loads = Loads(kPage);
    DragToZone(origin, c.source);
    auto drop = WaitForReport(
        kPage, [](const Report& r) { return r.type == "drop"; }, 0, 5s);
    SaveScreenshot(X(), "after-drag");
    ASSERT_TRUE(drop) << "nothing was dropped; the page reported:\n" << Describe(ReportsOf(kPage));
    EXPECT_EQ(drop->Get(c.member), c.expected);
    EXPECT_EQ(Loads(kPage), loads) << "the drop loaded a page";
    EXPECT_TRUE(Opened().empty()) << "the drop opened " << Describe(Opened());
    EXPECT_TRUE(App().Running());
}

INSTANTIATE_TEST_SUITE_P(
    GameWindow, InPageDrag,
    testing::Values(InPageCase{"Text", Target::Game, {120, 60}, "text", "moved by hand"},
                    InPageCase{"Address",
                               Target::Game,
                               {120, 180},
                               "address",
                               "http://example.invalid/dropped-address"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::hostile
