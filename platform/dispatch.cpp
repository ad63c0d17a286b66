// Late-bound calls on hosted controls: the arguments paramInfo describes, the call
// through the control's dispatch interface and the result in the caller's type.
#include "platform/window.h"

#include <cstdarg>
#include <vector>

namespace {

// Builds the arguments (in reverse order) that paramInfo describes.
std::vector<VARIANT> CollectArguments(const char* paramInfo, va_list args) {
    std::vector<VARIANT> list;
    // Each byte of paramInfo names the type of the next argument. Nothing checks the two against
    // each other, so the description must match what the caller passes. A null paramInfo means no
    // arguments.
    for (const char* p = paramInfo ? paramInfo : ""; *p; ++p) {
        VARIANT v;
        switch (BYTE(*p)) {
        case 0x03:
            v.vt = VT_I4;
            v.lVal = va_arg(args, int);
            break;
        case 0x08:
            v.vt = VT_BSTR;
            // A copy of the text, which ClearArguments frees after the call.
            v.bstrVal = SysAllocString(va_arg(args, const char16_t*));
            break;
        case 0x09:
            v.vt = VT_DISPATCH;
            v.pdispVal = va_arg(args, IDispatch*);
            // The list holds a reference of its own, which VariantClear gives back in
            // ClearArguments.
            if (v.pdispVal)
                v.pdispVal->AddRef();
            break;
        case 0x0B:
            v.vt = VT_BOOL;
            // VARIANT_TRUE is -1, not 1, so the caller's int is translated rather than copied.
            v.boolVal = va_arg(args, int) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case 0x4C: {
            VARIANT* target = va_arg(args, VARIANT*);
            if (target) {
                // Passed by reference: the control works on the caller's own variant.
                v.vt = VT_VARIANT | VT_BYREF;
                v.pvarVal = target;
            }
            break;
        }
        default:
            break;
        }
        // IDispatch expects the last argument first, so each one goes to the front: 1, 2, 3 is
        // stored as 3, 2, 1.
        list.insert(list.begin(), v);
    }
    return list;
}

void ClearArguments(std::vector<VARIANT>& arguments) {
    for (VARIANT& v : arguments) {
        // What a by-reference argument points to belongs to the caller and must survive the call.
        if (!(v.vt & VT_BYREF))
            VariantClear(&v);
    }
}

void Invoke(IDispatch* control, DISPID dispid, WORD flags, VARTYPE vtResult, void* result,
            std::vector<VARIANT>& arguments) {
    // The arguments hold copies and references of their own even when nobody is called.
    if (!control) {
        ClearArguments(arguments);
        return;
    }
    VARIANT answer;
    InvokeWithArguments(control, dispid, flags, arguments, &answer);
    // The answer is not converted: if its type differs from vtResult, the caller gets null, FALSE
    // or 0.
    if (result && vtResult == VT_DISPATCH) {
        // The caller takes over the answer's reference; an answer of another kind is freed.
        bool dispatch = answer.vt == VT_DISPATCH;
        *static_cast<IDispatch**>(result) = dispatch ? answer.pdispVal : nullptr;
        // Marked empty so that the VariantClear below does not release the reference just handed
        // over.
        if (dispatch)
            answer.vt = VT_EMPTY;
    } else if (result && vtResult == VT_BOOL) {
        *static_cast<BOOL*>(result) = answer.vt == VT_BOOL && answer.boolVal != VARIANT_FALSE;
    } else if (result && vtResult == VT_I4) {
        *static_cast<long*>(result) = answer.vt == VT_I4 ? answer.lVal : 0;
    }
    VariantClear(&answer);
    ClearArguments(arguments);
}

} // namespace

// The arguments must already be in reverse order, and they stay the caller's to clear. The object
// must not be null; Invoke tests that beforehand.
HRESULT InvokeWithArguments(IDispatch* object, DISPID member, WORD flags,
                            std::vector<VARIANT>& arguments, VARIANT* result) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = arguments.empty() ? nullptr : arguments.data();
    params.cArgs = UINT(arguments.size());
    // A property put has to pass the new value as an argument named DISPID_PROPERTYPUT. The name
    // is a local, which is enough as it is needed only during the call.
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    return object->Invoke(member, flags, &params, result);
}

void CWnd::InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtResult, void* result,
                        const char* paramInfo, ...) {
    va_list args;
    va_start(args, paramInfo);
    std::vector<VARIANT> arguments = CollectArguments(paramInfo, args);
    // The list no longer depends on the variable arguments, so they can end before the call.
    va_end(args);
    Invoke(GetControlDispatch(), dispid, flags, vtResult, result, arguments);
}

// The type is a UINT and not the shorter VARTYPE because va_start needs a last parameter that
// default promotion leaves unchanged. Types other than VT_BOOL and VT_BSTR are read as an int.
void CWnd::SetProperty(DISPID dispid, UINT vt, ...) {
    const char* info = vt == VT_BOOL ? VTS_BOOL : vt == VT_BSTR ? VTS_BSTR : VTS_I4;
    va_list args;
    va_start(args, vt);
    std::vector<VARIANT> arguments = CollectArguments(info, args);
    va_end(args);
    Invoke(GetControlDispatch(), dispid, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, arguments);
}
