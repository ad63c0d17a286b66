// Who a window is: a dialog's control is served by an object of ours until a member
// object takes it over, which frees ours and nothing else; CreateControl makes a hosted
// control where it was asked and binds it, or refuses and leaves nothing bound; owner
// draw reaches the control its id names.
#include "platform/app.h"
#include "platform/window_identity.h"
#include "tests/core/no_windows.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kButton = 1001;
constexpr UINT kBrowser = 1028;

// Counts its own end, and how often it was told it took a window over.
class CTrackedWnd : public CWnd {
public:
    // ended may be null for an object whose end the test does not watch. Otherwise the counter
    // must outlive the object, because the destructor writes to it.
    explicit CTrackedWnd(int* ended = nullptr) : m_ended(ended) {}
    ~CTrackedWnd() override {
        if (m_ended)
            ++*m_ended;
    }
    int subclassed = 0;
    bool claimsDrawing = false;

    void PreSubclassWindow() override { ++subclassed; }
    // Claims a draw message only when the test asked for it, and answers with its own control id,
    // so the caller can tell which control drew. When it declines, result is left as it was.
    BOOL OnChildNotify(UINT message, WPARAM, LPARAM, LRESULT* result) override {
        if (message != WM_DRAWITEM || !claimsDrawing)
            return FALSE;
        *result = LRESULT(GetDlgCtrlID());
        return TRUE;
    }

private:
    int* m_ended;
};

// A dispatch object that is known by its address alone. It lives on the test's stack, so AddRef
// and Release keep no count and delete nothing.
class NoMembers final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return E_NOINTERFACE; }
};

// A dialog with one control, served by an object of ours.
class Identity : public testing::Test {
protected:
    void SetUp() override {
        // The dialog is bound by hand in both directions, record to object and object to record,
        // because no real window is created. This comes before AddToParent, which puts the button
        // under it.
        dialogWindow.wnd = &dialog;
        dialog.m_hWnd = &dialogWindow;
        vp::AddToParent(&button, &dialogWindow, ours, kButton);
    }
    void TearDown() override {
        // The switches are process-wide, so they go back to their defaults for the next test. The
        // control records were added under dialogWindow, a member of this fixture, and are dropped
        // while it still exists.
        core_test::controls.clear();
        core_test::controlContainer = false;
        core_test::controlsCanBeMade = true;
        core_test::controlDispatch = nullptr;
    }

    // Declared before button because members are destroyed in reverse order: if ours is still
    // serving, button's destructor deletes it, and that adds to this count.
    int oursEnded = 0;
    // Made with new because the button's record takes ownership in SetUp. It is deleted either by
    // a takeover or with the record, so no test deletes it.
    CTrackedWnd* ours = new CTrackedWnd(&oursEnded);
    WindowImpl dialogWindow;
    WindowImpl button;
    CWnd dialog;
};

TEST_F(Identity, AMemberObjectTakesOverTheControlAndOnlyOursIsFreed) {
    EXPECT_EQ(CWnd::FromHandle(&button), ours);
    EXPECT_EQ(dialog.GetDlgItem(kButton), ours);
    EXPECT_EQ(ours->GetDlgCtrlID(), int(kButton));

    int memberEnded = 0;
    CTrackedWnd member(&memberEnded);
    // The takeover finds the button through the dialog by its id, deletes ours and binds member in
    // its place.
    ASSERT_TRUE(member.SubclassDlgItem(kButton, &dialog));
    EXPECT_EQ(oursEnded, 1);
    // The record must forget the deleted object, or its destructor would delete it a second time.
    EXPECT_EQ(button.defaultWnd, nullptr);
    EXPECT_EQ(member.subclassed, 1);
    EXPECT_EQ(member.m_hWnd, &button);
    EXPECT_EQ(CWnd::FromHandle(&button), &member);
    EXPECT_EQ(dialog.GetDlgItem(kButton), &member);
    EXPECT_EQ(member.GetDlgCtrlID(), int(kButton));

    // Another object taking it over next does not free the member object: it is not ours.
    CTrackedWnd second;
    // Here the window is named by its handle instead of by dialog and id. member is a local of the
    // test and was not handed to the record, so replacing it must leave its counter at 0.
    EXPECT_TRUE(second.SubclassWindow(&button));
    EXPECT_EQ(CWnd::FromHandle(&button), &second);
    EXPECT_EQ(memberEnded, 0);
}

TEST_F(Identity, RefusedTakeOversLeaveOursServing) {
    CTrackedWnd windowless;
    WindowImpl elsewhere;
    CTrackedWnd bound;
    // Binds the object by hand, so that it already has a window when it asks for the button.
    bound.m_hWnd = &elsewhere;
    struct Case {
        const char* name;
        CWnd* parent;
        UINT id;
        CTrackedWnd* member;
    } cases[] = {
        {"an object that has a window already", &dialog, kButton, &bound},
        {"a control id the dialog does not have", &dialog, kBrowser, &windowless},
        {"no dialog", nullptr, kButton, &windowless},
        {"a dialog object without a window", &windowless, kButton, &windowless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal must change nothing: PreSubclassWindow has not run, the button still maps to
        // ours, and ours is still alive. The button therefore stays usable for the next row.
        EXPECT_FALSE(c.member->SubclassDlgItem(c.id, c.parent));
        EXPECT_EQ(c.member->subclassed, 0);
        EXPECT_EQ(CWnd::FromHandle(&button), ours);
        EXPECT_EQ(oursEnded, 0);
    }
    EXPECT_FALSE(windowless.SubclassWindow(nullptr));
    EXPECT_EQ(windowless.m_hWnd, nullptr);
    // The object keeps the window it had before the refused takeover.
    EXPECT_EQ(bound.m_hWnd, &elsewhere);

    // An object without a window has no identity to read.
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    EXPECT_EQ(windowless.GetDlgItem(kButton), nullptr);
    EXPECT_EQ(windowless.GetDlgCtrlID(), 0);
    EXPECT_EQ(windowless.GetControlDispatch(), nullptr);
}

TEST_F(Identity, AHostedControlIsMadeWhereAskedAndBoundToItsObject) {
    // Hosting is off by default and has to be enabled before CreateControl; otherwise the call is
    // refused, as the next test checks.
    core_test::controlContainer = true;
    NoMembers dispatch;
    core_test::controlDispatch = &dispatch;
    CTrackedWnd browser;
    ASSERT_TRUE(browser.CreateControl("{8856F961-340A-11D0-A96B-00C04FD705A2}", u"browser",
                                      WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 220}, &dialog,
                                      kBrowser));
    ASSERT_EQ(core_test::controls.size(), 1u);
    const WindowImpl& made = *core_test::controls[0];
    EXPECT_EQ(made.classId, "{8856F961-340A-11D0-A96B-00C04FD705A2}");
    EXPECT_EQ(made.place.left, 10);
    EXPECT_EQ(made.place.top, 20);
    EXPECT_EQ(made.place.right, 110);
    EXPECT_EQ(made.place.bottom, 220);
    EXPECT_EQ(made.style, DWORD(WS_CHILD | WS_VISIBLE));
    // The CWnd that came with the new record has been freed by the takeover. The window now
    // belongs to browser, which the record does not own.
    EXPECT_EQ(made.defaultWnd, nullptr);
    // The handle, the record and the dialog's lookup by id must agree on one window and one
    // object.
    EXPECT_EQ(browser.m_hWnd, &made);
    EXPECT_EQ(browser.subclassed, 1);
    EXPECT_EQ(CWnd::FromHandle(browser.m_hWnd), &browser);
    EXPECT_EQ(dialog.GetDlgItem(kBrowser), &browser);
    EXPECT_EQ(browser.GetDlgCtrlID(), int(kBrowser));
    // The control's dispatch is read from the window record, where it was stored when the control
    // was made.
    EXPECT_EQ(browser.GetControlDispatch(), &dispatch);
}

TEST_F(Identity, ARefusedHostedControlLeavesTheObjectWithoutAWindow) {
    WindowImpl elsewhere;
    CWnd windowlessDialog;
    struct Case {
        const char* name;
        bool enabled;
        bool canBeMade;
        HWND own;
        CWnd* parent;
    } cases[] = {
        {"the program did not enable hosted controls", false, true, nullptr, &dialog},
        {"the control cannot be made", true, false, nullptr, &dialog},
        {"the object has a window already", true, true, &elsewhere, &dialog},
        {"no dialog", true, true, nullptr, nullptr},
        {"a dialog object without a window", true, true, nullptr, &windowlessDialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are set for each row, since they keep their value from the row before.
        // Each row has one thing wrong and the rest in order, so the refusal can have no other
        // cause.
        core_test::controlContainer = c.enabled;
        core_test::controlsCanBeMade = c.canBeMade;
        CTrackedWnd browser;
        browser.m_hWnd = c.own;
        EXPECT_FALSE(
            browser.CreateControl("{}", nullptr, WS_CHILD, RECT{0, 0, 1, 1}, c.parent, kBrowser));
        // The handle must be what it was before: null, or elsewhere for the object that already
        // had a window.
        EXPECT_EQ(browser.m_hWnd, c.own);
        EXPECT_EQ(browser.subclassed, 0);
        // No record may be left behind, neither in the list of controls nor under the dialog's id.
        EXPECT_TRUE(core_test::controls.empty());
        EXPECT_EQ(dialog.GetDlgItem(kBrowser), nullptr);
        // browser ends here without a handle, so its destructor has no window to deal with.
        browser.m_hWnd = nullptr;
    }
}

TEST_F(Identity, OwnerDrawReachesTheControlItsIdNames) {
    CTrackedWnd member;
    ASSERT_TRUE(member.SubclassDlgItem(kButton, &dialog));
    auto* other = new CTrackedWnd;
    WindowImpl otherButton;
    // The record takes ownership of other and deletes it when otherButton goes out of scope, so
    // the test does not.
    vp::AddToParent(&otherButton, &dialogWindow, other, kBrowser);
    other->claimsDrawing = true;

    LRESULT result = -1;
    // The message's WPARAM carries the control id. NotifyChild looks that child up under the
    // dialog and asks it; the answer 1028 shows that other was the one asked.
    EXPECT_TRUE(vp::NotifyChild(&dialogWindow, WM_DRAWITEM, kBrowser, 0, &result));
    EXPECT_EQ(result, LRESULT(kBrowser));

    // The control it names declines; the one that would claim it is another.
    result = -1;
    // The button's object is asked and declines. The offer must not go on to the sibling that
    // would accept it, and result must keep the -1 it started with.
    EXPECT_FALSE(vp::NotifyChild(&dialogWindow, WM_DRAWITEM, kButton, 0, &result));
    EXPECT_EQ(result, -1);
    // No child has id 7, so there is nobody to ask.
    EXPECT_FALSE(vp::NotifyChild(&dialogWindow, WM_DRAWITEM, 7, 0, &result));
}

} // namespace

// Destroying the main window quits the application once; any other window, nothing.
TEST(MainWindowRole, GoesWithTheMainWindowAndQuitsOnce) {
    // ReleaseMainWindowRole is given a window and no application, so it has to find this object as
    // the running one.
    CWinApp app;
    CWnd main;
    CWnd other;
    app.m_pMainWnd = &main;
    core_test::quits.clear();
    vp::ReleaseMainWindowRole(&other);
    vp::ReleaseMainWindowRole(nullptr);
    EXPECT_EQ(app.m_pMainWnd, &main);
    EXPECT_TRUE(core_test::quits.empty());
    vp::ReleaseMainWindowRole(&main);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    // The main window pointer is already null, so this second call must not post another quit. The
    // list ends up with a single exit code, 0.
    vp::ReleaseMainWindowRole(&main);
    EXPECT_EQ(core_test::quits, std::vector<int>{0});
}
