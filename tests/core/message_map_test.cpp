// Message maps: WindowProc decodes each mapped message once into its handler's typed
// arguments; everything else, and a handler's Default(), reaches DefWindowProc. Event
// tables: a hosted control's event reaches the handler of its control and number.
// Runtime classes: IsKindOf follows the declared bases.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT WM_PROBE = WM_USER + 7;
constexpr UINT WM_PROBE_NESTED = WM_USER + 8;
constexpr UINT kCloseButton = 1002;
constexpr WORD kDoubleClicked = 5;
// Differs from the 0 that a void handler yields and from OnProbe's 42, so a result tells which way
// a message went.
constexpr LRESULT kDefaultResult = 77;

// Formats a handler's arguments as one line. Arguments left out print as 0, so Text("move", -20,
// -35) reads "move -20 -35 0". Handlers and expectations both use it, so the two sides compare as
// plain strings.
std::string Text(const char* what, long long a = 0, long long b = 0, long long c = 0) {
    return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
           std::to_string(c);
}

// Records what its handlers and its default processing receive. It never has a window.
class CProbeWnd : public CWnd {
public:
    std::vector<std::string> log;
    std::vector<MSG> defaults;

    // Takes the place of the real default processing and keeps each message that reaches it, in
    // order. The window handle is recorded as null because this object has none.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        defaults.push_back(MSG{nullptr, message, wParam, lParam, 0});
        return kDefaultResult;
    }

protected:
    void OnMove(int x, int y) { log.push_back(Text("move", x, y)); }
    void OnSize(UINT type, int cx, int cy) { log.push_back(Text("size", type, cx, cy)); }
    // Chains to the base handler, which does the default processing of this message.
    void OnLButtonDown(UINT flags, CPoint point) {
        log.push_back(Text("lbuttondown", flags, point.x, point.y));
        // The base handler takes no message, so it has to work on the one being dispatched. This
        // handler returns void, which is why WindowProc answers 0 here even though DefWindowProc
        // returned 77.
        CWnd::OnLButtonDown(flags, point);
    }
    LRESULT OnProbe(WPARAM wParam, LPARAM lParam) {
        // The casts to LONG bring both parameters back to signed 32-bit numbers before they are
        // widened for printing, so -22 prints as -22.
        log.push_back(Text("probe", LONG(wParam), LONG(lParam)));
        return 42;
    }
    // A message sent from inside a handler must not change what Default() means there.
    LRESULT OnProbeNested(WPARAM, LPARAM) {
        // Goes through the same object's WindowProc, which makes WM_MOUSEMOVE the current message
        // for a while. The outer message has to be current again when this returns, or the
        // Default() below would pass on the mouse move with 1 and 2.
        WindowProc(WM_MOUSEMOVE, 1, 2);
        return Default();
    }
    void OnCloseClicked() { log.push_back("close clicked"); }

    DECLARE_MESSAGE_MAP()
};

// WindowProc looks a message up here and goes on to CWnd's map if there is no entry. WM_COMMAND is
// matched on the control id and the notification code together, so ON_BN_CLICKED serves clicks of
// control 1002 and nothing else.
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_MOVE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_PROBE, OnProbe)
ON_MESSAGE(WM_PROBE_NESTED, OnProbeNested)
ON_BN_CLICKED(kCloseButton, OnCloseClicked)
END_MESSAGE_MAP()

class CDerivedProbeWnd : public CProbeWnd {
protected:
    void OnMove(int x, int y) { log.push_back(Text("derived move", x, y)); }
    DECLARE_MESSAGE_MAP()
};

// Names WM_MOVE alone. Sizes and button clicks sent to a CDerivedProbeWnd must therefore be found
// by going on to CProbeWnd's map.
BEGIN_MESSAGE_MAP(CDerivedProbeWnd, CProbeWnd)
ON_WM_MOVE()
END_MESSAGE_MAP()

struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> log; // what the handlers received
    bool reachesDefault;          // DefWindowProc saw this very message
    // What WindowProc must return: 0 after a void handler, the handler's own value for ON_MESSAGE,
    // and kDefaultResult when nothing handled the message.
    LRESULT result;
};

// Sends each case through WindowProc and compares the handlers' log, the default processing and
// the result. Both records are cleared before each case, so one window can serve the whole table.
void Walk(CProbeWnd& wnd, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.log.clear();
        wnd.defaults.clear();
        EXPECT_EQ(wnd.WindowProc(c.message, c.wParam, c.lParam), c.result);
        EXPECT_EQ(wnd.log, c.log);
        if (c.reachesDefault) {
            // Exactly one entry is wanted: a message passed to the default twice is a failure too.
            // ASSERT leaves the function when the list is empty, before the lines below index into
            // it.
            ASSERT_EQ(wnd.defaults.size(), 1u);
            EXPECT_EQ(wnd.defaults[0].message, c.message);
            EXPECT_EQ(wnd.defaults[0].wParam, c.wParam);
            EXPECT_EQ(wnd.defaults[0].lParam, c.lParam);
        } else {
            EXPECT_TRUE(wnd.defaults.empty());
        }
    }
}

// MAKELPARAM packs two 16-bit halves, so the decoder must extend their sign: -20 and -35 travel as
// 65516 and 65501 and must not arrive as those. MAKEWPARAM puts the control id in the low half and
// the notification in the high half; the click row matches on both, and the two rows after it
// change one half each and so fall through to the default.
TEST(MessageMap, HandlersReceiveDecodedArgumentsAndTheRestGoesToDefault) {
    CProbeWnd wnd;
    Walk(wnd,
         {
             {"negative positions survive the packing",
              WM_MOVE,
              0,
              MAKELPARAM(-20, -35),
              {Text("move", -20, -35)},
              false,
              0},
             {"size type and extent",
              WM_SIZE,
              SIZE_MAXIMIZED,
              MAKELPARAM(1348, 682),
              {Text("size", SIZE_MAXIMIZED, 1348, 682)},
              false,
              0},
             {"a chained handler's Default gets the same message",
              WM_LBUTTONDOWN,
              1,
              MAKELPARAM(-3, 700),
              {Text("lbuttondown", 1, -3, 700)},
              true,
              0},
             {"a private message keeps its raw parameters and its result",
              WM_PROBE,
              11,
              -22,
              {Text("probe", 11, -22)},
              false,
              42},
             {"the button's click",
              WM_COMMAND,
              MAKEWPARAM(kCloseButton, BN_CLICKED),
              0,
              {"close clicked"},
              false,
              0},
             {"another control's click",
              WM_COMMAND,
              MAKEWPARAM(1003, BN_CLICKED),
              0,
              {},
              true,
              kDefaultResult},
             {"another notification of the button",
              WM_COMMAND,
              MAKEWPARAM(kCloseButton, kDoubleClicked),
              0,
              {},
              true,
              kDefaultResult},
             {"an unmapped message", WM_MOUSEMOVE, 1, MAKELPARAM(5, 6), {}, true, kDefaultResult},
         });
}

// WM_MOVE has an entry in both maps and the derived one must win, leaving a single log line. The
// other two rows have no derived entry and must be served by the base map, with nothing passed to
// the default.
TEST(MessageMap, DerivedEntryOverridesTheBaseAndTheBaseMapStillServes) {
    CDerivedProbeWnd wnd;
    Walk(
        wnd,
        {
            {"derived entry", WM_MOVE, 0, MAKELPARAM(4, 5), {Text("derived move", 4, 5)}, false, 0},
            {"base entry",
             WM_SIZE,
             SIZE_RESTORED,
             MAKELPARAM(10, 20),
             {Text("size", SIZE_RESTORED, 10, 20)},
             false,
             0},
            {"base command entry",
             WM_COMMAND,
             MAKEWPARAM(kCloseButton, BN_CLICKED),
             0,
             {"close clicked"},
             false,
             0},
        });
}

TEST(MessageMap, DefaultAfterANestedMessageMeansTheOuterOne) {
    CProbeWnd wnd;
    EXPECT_EQ(wnd.WindowProc(WM_PROBE_NESTED, 3, 4), kDefaultResult);
    // The inner mouse move comes first and the outer message second, with its own 3 and 4. Had the
    // nested dispatch replaced the current message, the second record would repeat WM_MOUSEMOVE
    // with 1 and 2.
    ASSERT_EQ(wnd.defaults.size(), 2u);
    EXPECT_EQ(wnd.defaults[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(wnd.defaults[1].message, WM_PROBE_NESTED);
    EXPECT_EQ(wnd.defaults[1].wParam, 3u);
    EXPECT_EQ(wnd.defaults[1].lParam, 4);
}

constexpr UINT kBrowser = 1028;
constexpr DISPID kBeforeNavigate = 250;
constexpr DISPID kDocumentComplete = 259;

// Records the events its tables route to it.
class CEventProbeWnd : public CWnd {
public:
    std::vector<std::string> log;

protected:
    void OnBeforeNavigate(LPDISPATCH, VARIANT* url, BOOL* cancel) {
        // The url is read through the pointer the table's decoder hands over. A missing one is
        // logged as "-" instead of being followed.
        log.push_back(std::string("before navigate ") + (url ? std::to_string(url->lVal) : "-"));
        // cancel is null when the event's argument is not a reference to a flag. Otherwise the
        // write goes straight into the sender's variable, which is how the handler answers.
        if (cancel)
            *cancel = TRUE;
    }
    void OnDocumentComplete(LPDISPATCH, VARIANT* url) {
        log.push_back("document complete " + std::to_string(url->lVal));
    }

    DECLARE_EVENTSINK_MAP()
};

// Each entry is keyed by control id and event number. The handler's parameter list decides which
// arguments the event must bring: three for OnBeforeNavigate, two for OnDocumentComplete.
BEGIN_EVENTSINK_MAP(CEventProbeWnd, CWnd)
ON_EVENT(CEventProbeWnd, kBrowser, kBeforeNavigate, OnBeforeNavigate)
ON_EVENT(CEventProbeWnd, kBrowser, kDocumentComplete, OnDocumentComplete)
END_EVENTSINK_MAP()

class CDerivedEventProbeWnd : public CEventProbeWnd {
protected:
    void OnDocumentComplete(LPDISPATCH, VARIANT*) { log.push_back("derived document complete"); }
    DECLARE_EVENTSINK_MAP()
};

// Lists one event of the two. The before-navigate event is still served by the base table, which
// is searched when this one has no match.
BEGIN_EVENTSINK_MAP(CDerivedEventProbeWnd, CEventProbeWnd)
ON_EVENT(CDerivedEventProbeWnd, kBrowser, kDocumentComplete, OnDocumentComplete)
END_EVENTSINK_MAP()

VARIANT ByRef(VARIANT* target) {
    // The result holds just the address of target, so target must outlive every call that uses the
    // variant. The url arguments are built this way, and the handler ends up with the inner value:
    // 7 or 3.
    VARIANT v;
    v.vt = VT_VARIANT | VT_BYREF;
    v.pvarVal = target;
    return v;
}

TEST(EventSinkMap, EventsReachTheHandlerOfTheirControlAndNumber) {
    VARIANT url;
    url.vt = VT_I4;
    url.lVal = 7;
    BOOL cancel = FALSE;
    // In reverse order, as the control passes them: cancel, url, the control.
    VARIANT before[3];
    before[0].vt = VT_BOOL | VT_BYREF;
    // The handler writes through this pointer, so the local cancel turns TRUE once the event has
    // been delivered.
    before[0].pboolVal = &cancel;
    before[1] = ByRef(&url);
    before[2].vt = VT_DISPATCH;
    before[2].pdispVal = nullptr;
    DISPPARAMS beforeParams{before, nullptr, 3, 0};
    // The url again comes ahead of the control, which is before[2] used a second time.
    VARIANT complete[2] = {ByRef(&url), before[2]};
    DISPPARAMS completeParams{complete, nullptr, 2, 0};

    CEventProbeWnd wnd;
    // OnEvent returns TRUE when it found an entry and called the handler.
    EXPECT_TRUE(wnd.OnEvent(kBrowser, kBeforeNavigate, &beforeParams));
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(wnd.OnEvent(kBrowser, kDocumentComplete, &completeParams));
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"before navigate 7", "document complete 7"}));

    wnd.log.clear();
    // Each of these three calls misses for one reason: another control id, another event number,
    // and a class whose tables have no such entry. Nothing may be logged.
    EXPECT_FALSE(wnd.OnEvent(kBrowser + 1, kDocumentComplete, &completeParams));
    EXPECT_FALSE(wnd.OnEvent(kBrowser, kDocumentComplete + 1, &completeParams));
    EXPECT_FALSE(CWnd().OnEvent(kBrowser, kDocumentComplete, &completeParams));
    // A handler never reads past the arguments it was given.
    wnd.OnEvent(kBrowser, kBeforeNavigate, &completeParams);
    // Parameters that are null altogether count as no arguments. Like the call before it, which
    // brings two where the handler takes three, this must not run the handler, as the empty log
    // below confirms.
    wnd.OnEvent(kBrowser, kDocumentComplete, nullptr);
    EXPECT_TRUE(wnd.log.empty());
}

TEST(EventSinkMap, DerivedEntryOverridesTheBaseAndTheBaseTableStillServes) {
    VARIANT url;
    url.vt = VT_I4;
    url.lVal = 3;
    VARIANT complete[2] = {ByRef(&url), VARIANT()};
    DISPPARAMS completeParams{complete, nullptr, 2, 0};
    // A cancel flag of the wrong kind reaches the handler as no flag at all.
    VARIANT before[3] = {VARIANT(), ByRef(&url), VARIANT()};
    DISPPARAMS beforeParams{before, nullptr, 3, 0};

    CDerivedEventProbeWnd wnd;
    EXPECT_TRUE(wnd.OnEvent(kBrowser, kDocumentComplete, &completeParams));
    // The derived table has no entry for this event, so the base's handler runs. Its cancel
    // argument is an empty variant, so the handler gets a null flag and skips the write.
    EXPECT_TRUE(wnd.OnEvent(kBrowser, kBeforeNavigate, &beforeParams));
    EXPECT_EQ(wnd.log,
              (std::vector<std::string>{"derived document complete", "before navigate 3"}));
}

class CDynamicWnd : public CWnd {
    DECLARE_DYNAMIC(CDynamicWnd)
};
// Links the class record to CWnd's, giving IsKindOf the chain CDynamicWnd, CWnd, CCmdTarget to
// climb.
IMPLEMENT_DYNAMIC(CDynamicWnd, CWnd)

// Declares no class of its own: it is known by its nearest declared base.
class CPlainDerivedWnd : public CDynamicWnd {};

// A second branch below CCmdTarget that does not pass through CWnd. It lets the test tell a shared
// root from real kinship.
class CDynamicTarget : public CCmdTarget {
    DECLARE_DYNAMIC(CDynamicTarget)
};
IMPLEMENT_DYNAMIC(CDynamicTarget, CCmdTarget)

TEST(RuntimeClass, IsKindOfFollowsTheDeclaredBases) {
    CWnd wnd;
    CDynamicWnd dynamic;
    CPlainDerivedWnd plain;
    CDynamicTarget target;
    struct Case {
        const CCmdTarget* object;
        const CRuntimeClass* runtimeClass;
        bool kind;
    };
    // Kinship runs upwards only: a CWnd is not a CDynamicWnd, though the reverse holds.
    // CDynamicTarget and the window classes share CCmdTarget and are otherwise unrelated. A null
    // class is answered with false.
    const Case cases[] = {
        {&wnd, RUNTIME_CLASS(CWnd), true},
        {&wnd, RUNTIME_CLASS(CCmdTarget), true},
        {&wnd, RUNTIME_CLASS(CDynamicWnd), false},
        {&dynamic, RUNTIME_CLASS(CDynamicWnd), true},
        {&dynamic, RUNTIME_CLASS(CWnd), true},
        {&dynamic, RUNTIME_CLASS(CCmdTarget), true},
        {&plain, RUNTIME_CLASS(CDynamicWnd), true},
        {&target, RUNTIME_CLASS(CCmdTarget), true},
        {&target, RUNTIME_CLASS(CWnd), false},
        {&dynamic, RUNTIME_CLASS(CDynamicTarget), false},
        {&dynamic, nullptr, false},
    };
    for (const Case& c : cases) {
        // The label is built for each row, including the one with a null class, so the name is
        // read only after a check.
        SCOPED_TRACE(testing::Message()
                     << c.object->GetRuntimeClass()->m_lpszClassName << " of "
                     << (c.runtimeClass ? c.runtimeClass->m_lpszClassName : "nothing"));
        EXPECT_EQ(c.object->IsKindOf(c.runtimeClass), c.kind);
    }
    EXPECT_STREQ(plain.GetRuntimeClass()->m_lpszClassName, "CDynamicWnd");
}

} // namespace
