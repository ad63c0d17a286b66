// Files dropped on either window's page: nothing happens to the page. The drop is a
// real one, by the drag-and-drop protocol of X (XDND) from a source window of the
// test's own, offering a local file as a link and as text.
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

class FileDrop : public HostileRun, public testing::WithParamInterface<DropCase> {};

// The file is a page that would show magenta all over, dropped on a page that takes
// drops: the page stays as it was, and neither sees the drag nor gets the file.
TEST_P(FileDrop, LeavesThePageAsItWas) {
    std::filesystem::path file = Dirs().Home() / "dropped.html";
    WriteFile(file, "<!doctype html><body style='background:#ff00ff'>dropped</body>");
    std::string uri = "file://" + file.string();

    XWindow target = 0;
    Point at;
    const std::string page = GetParam().page;
    if (GetParam().target == Target::Launcher) {
        Launch(page);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForLoads(page, 1));
        target = Fore();
        at = InLoginPage();
    } else {
        auto game = OpenGameOn(page + "?username=alice");
        ASSERT_TRUE(game);
        ASSERT_TRUE(WaitForLoads(page, 2));
        target = *game;
        Rect g = GeometryOf(*game);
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

} // namespace
} // namespace vptest::hostile
