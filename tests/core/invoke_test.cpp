// Late-bound calls: InvokeHelper and SetProperty build the arguments paramInfo describes
// in reverse order, call the hosted control, hand back the result in the caller's type,
// and free what they made, references included, whether or not a control answered.
#include "platform/window.h"
#include "tests/core/no_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts references; a dispatch argument and a dispatch result.
class Counted final : public IDispatch {
public:
    // Starts at 1 for the test's own reference. Release only counts down and deletes nothing, as
    // the object belongs to the fixture.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return S_OK; }
};

// What one call carried, read while the call runs.
struct Call {
    DISPID member = 0;
    WORD flags = 0;
    std::vector<std::string> arguments; // in the order the control receives them
    std::vector<DISPID> named;
};

// Turns an argument into text during the call, because the VARIANT and what it points at may be
// freed once the call returns. Booleans print their raw value, so VARIANT_TRUE reads "bool -1".
std::string Describe(const VARIANT& v, const Counted* counted) {
    switch (v.vt) {
    case VT_I4:
        return "i4 " + std::to_string(v.lVal);
    case VT_BOOL:
        return "bool " + std::to_string(v.boolVal);
    case VT_BSTR: {
        std::string text;
        // Each UTF-16 unit is cut to one char, so the test texts must stay ASCII.
        for (const char16_t* p = v.bstrVal; *p; ++p)
            text += char(*p);
        return "bstr " + text;
    }
    case VT_DISPATCH:
        // The count is read while the call runs, so a reference held by the argument itself shows
        // up here.
        return v.pdispVal == counted ? "dispatch, refs " + std::to_string(counted->refs)
                                     : "dispatch";
    case VT_VARIANT | VT_BYREF:
        return "by reference";
    default:
        return "vt " + std::to_string(v.vt);
    }
}

class Control final : public IDispatch {
public:
    std::vector<Call> calls;
    Counted* counted = nullptr; // described with its reference count
    VARIANT answer;             // a copy is returned from every call
    VARIANT* byRef = nullptr;   // the last by-reference argument

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the fixture owns the control; nothing here depends on its
    // references.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override {
        Call call{member, flags, {}, {}};
        for (UINT i = 0; i < params->cArgs; ++i) {
            // Index 0 holds the last argument the caller passed, so the recorded list runs
            // backwards.
            call.arguments.push_back(Describe(params->rgvarg[i], counted));
            if (params->rgvarg[i].vt == (VT_VARIANT | VT_BYREF))
                byRef = params->rgvarg[i].pvarVal;
        }
        for (UINT i = 0; i < params->cNamedArgs; ++i)
            call.named.push_back(params->rgdispidNamedArgs[i]);
        calls.push_back(call);
        *result = answer;
        // The copied result needs a reference of its own, since whoever receives it may keep or
        // release it. The same goes for text, which is allocated anew so that freeing the result
        // never touches the answer's string.
        if (answer.vt == VT_DISPATCH && answer.pdispVal)
            answer.pdispVal->AddRef();
        if (answer.vt == VT_BSTR)
            result->bstrVal = SysAllocString(answer.bstrVal);
        return S_OK;
    }
};

// Links wnd to window and window to control, the path a call takes. Members are destroyed in
// reverse order, so wnd goes before the window and control it points at.
class Invoke : public testing::Test {
protected:
    void SetUp() override {
        window.wnd = &wnd;
        window.control = &control;
        wnd.m_hWnd = &window;
    }
    Control control;
    Counted counted;
    WindowImpl window;
    CWnd wnd;
};

TEST_F(Invoke, ArgumentsArriveInReverseOrderAndAreFreedAfterTheCall) {
    control.counted = &counted;
    VARIANT flags;
    // The VTS_ strings join into one description, whose entries must match the arguments in
    // number, order and type, as the compiler can't check them. The casts give the variadic call
    // real IDispatch pointers, the null one included.
    wnd.InvokeHelper(104, DISPATCH_METHOD, VT_EMPTY, nullptr,
                     VTS_BSTR VTS_I4 VTS_BOOL VTS_BOOL VTS_DISPATCH VTS_PVARIANT VTS_DISPATCH,
                     u"http://127.0.0.1/", -5, 7, 0, static_cast<IDispatch*>(&counted), &flags,
                     static_cast<IDispatch*>(nullptr));
    ASSERT_EQ(control.calls.size(), 1u);
    const Call& call = control.calls[0];
    EXPECT_EQ(call.member, 104);
    EXPECT_EQ(call.flags, DISPATCH_METHOD);
    // The first entry is the null dispatch passed last. The counted one shows 2 references, the
    // test's and the argument's, and any nonzero BOOL, here 7, arrives as -1.
    EXPECT_EQ(call.arguments,
              (std::vector<std::string>{"dispatch", "by reference", "dispatch, refs 2", "bool 0",
                                        "bool -1", "i4 -5", "bstr http://127.0.0.1/"}));
    EXPECT_TRUE(call.named.empty());
    // The control gets the address of the caller's own variable, not of a copy.
    EXPECT_EQ(control.byRef, &flags);
    // Back to 1: the reference taken for the argument was released after the call.
    EXPECT_EQ(counted.refs, 1u);
}

TEST_F(Invoke, PropertiesArePutAsTheNamedArgument) {
    wnd.SetProperty(206, VT_I4, 520);
    wnd.SetProperty(551, VT_BOOL, TRUE);
    wnd.SetProperty(300, VT_BSTR, u"zoom");
    ASSERT_EQ(control.calls.size(), 3u);
    // TRUE is 1 on the caller's side and must reach the control as VARIANT_TRUE, -1.
    const std::vector<std::string> expected[] = {{"i4 520"}, {"bool -1"}, {"bstr zoom"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(control.calls[i].member);
        EXPECT_EQ(control.calls[i].flags, DISPATCH_PROPERTYPUT);
        EXPECT_EQ(control.calls[i].arguments, expected[i]);
        EXPECT_EQ(control.calls[i].named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    }
}

TEST_F(Invoke, ResultsComeBackInTheAskedTypeOrNotAtAll) {
    // A dispatch result keeps the reference the control gave it.
    control.answer.vt = VT_DISPATCH;
    control.answer.pdispVal = &counted;
    IDispatch* document = nullptr;
    wnd.InvokeHelper(203, DISPATCH_PROPERTYGET, VT_DISPATCH, &document, nullptr);
    EXPECT_EQ(document, &counted);
    // One reference is the test's and one came with the result. It is not released here, so the
    // next check starts from 2.
    EXPECT_EQ(counted.refs, 2u);
    ASSERT_EQ(control.calls.size(), 1u);
    EXPECT_TRUE(control.calls[0].arguments.empty());

    // Unasked for, it is released.
    wnd.InvokeHelper(203, DISPATCH_PROPERTYGET, VT_EMPTY, nullptr, nullptr);
    // The control raised the count to 3 for this answer, and dropping the result brought it back
    // to 2.
    EXPECT_EQ(counted.refs, 2u);

    // An answer of another kind gives the type's empty value.
    control.answer.vt = VT_BSTR;
    control.answer.bstrVal = const_cast<BSTR>(u"text");
    // The variables start with values other than empty, so the checks below prove that each was
    // overwritten.
    long number = 9;
    BOOL flag = TRUE;
    document = &counted;
    wnd.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I4, &number, nullptr);
    wnd.InvokeHelper(2, DISPATCH_PROPERTYGET, VT_BOOL, &flag, nullptr);
    wnd.InvokeHelper(3, DISPATCH_PROPERTYGET, VT_DISPATCH, &document, nullptr);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(flag, FALSE);
    EXPECT_EQ(document, nullptr);

    control.answer.vt = VT_I4;
    control.answer.lVal = -42;
    wnd.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I4, &number, nullptr);
    EXPECT_EQ(number, -42);
    control.answer.vt = VT_BOOL;
    // VARIANT_TRUE is -1 but must come back as TRUE, which is 1.
    control.answer.boolVal = VARIANT_TRUE;
    wnd.InvokeHelper(2, DISPATCH_PROPERTYGET, VT_BOOL, &flag, nullptr);
    EXPECT_EQ(flag, TRUE);
}

TEST_F(Invoke, WithoutAControlNothingIsCalledAndNothingIsKept) {
    // The window stays in place and only its control is gone, so the calls still get as far as
    // looking for one.
    window.control = nullptr;
    long number = 9;
    wnd.InvokeHelper(104, DISPATCH_METHOD, VT_I4, &number, VTS_DISPATCH VTS_BSTR,
                     static_cast<IDispatch*>(&counted), u"kept?");
    wnd.SetProperty(206, VT_I4, 1);
    // With no control the result is left as it was, unlike an answer of the wrong kind, which sets
    // it to 0.
    EXPECT_EQ(number, 9);
    // The argument's reference is given back even though no call was made.
    EXPECT_EQ(counted.refs, 1u);
    EXPECT_TRUE(control.calls.empty());
}

} // namespace
