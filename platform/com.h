// The few COM pieces the program calls: memory blocks, streams, dispatch and variants.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

using HGLOBAL = struct GlobalBlock*;
using BSTR = char16_t*;
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;

// Commands of the browser's ExecWB.
constexpr long OLECMDID_ONUNLOAD = 37;
constexpr long OLECMDID_OPTICAL_ZOOM = 63;
constexpr long OLECMDEXECOPT_PROMPTUSER = 1;
constexpr long OLECMDEXECOPT_DONTPROMPTUSER = 2;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);

// Interfaces are told apart by name; each interface type names itself.
using REFIID = const char*;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

struct IStream : IUnknown {
    static constexpr REFIID IID = "IStream";
    virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
    virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) = 0;
    virtual std::uint64_t Size() const = 0;

protected:
    ~IStream() = default;
};

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);

BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);

// Variant kinds.
using VARTYPE = WORD;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_BYREF = 0x4000;

struct IDispatch;
using LPDISPATCH = IDispatch*;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        LONG lVal;
        BSTR bstrVal;
        VARIANT_BOOL boolVal;
        IDispatch* pdispVal;
        VARIANT* pvarVal;
        BOOL* pboolVal;
    };
    VARIANT() : lVal(0) {}
};
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

// Arguments in reverse order, as dispatch calls pass them.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr DISPID DISPID_PROPERTYPUT = -3;

struct IDispatch : IUnknown {
    static constexpr REFIID IID = "IDispatch";
    virtual HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) = 0;

protected:
    ~IDispatch() = default;
};

// Calls a member with these arguments, last first as DISPPARAMS holds them; a property
// put names its value DISPID_PROPERTYPUT.
HRESULT InvokeWithArguments(IDispatch* object, DISPID member, WORD flags,
                            std::vector<VARIANT>& arguments, VARIANT* result);

// Parameter-type codes of InvokeHelper and event tables: one byte per argument,
// the variant kind with 0x40 marking a by-reference argument.
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_PVARIANT "\x4C"
#define VTS_PBOOL "\x4B"

// Decodes an event's arguments (given in reverse order) into a handler's typed parameters.
namespace event_args {
template <typename T> T Take(VARIANT& v);
template <> inline LPDISPATCH Take<LPDISPATCH>(VARIANT& v) {
    return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
}
template <> inline VARIANT* Take<VARIANT*>(VARIANT& v) {
    return v.vt == (VT_VARIANT | VT_BYREF) ? v.pvarVal : &v;
}
template <> inline BOOL* Take<BOOL*>(VARIANT& v) {
    return v.vt == (VT_BOOL | VT_BYREF) ? v.pboolVal : nullptr;
}
} // namespace event_args

template <typename Target, typename Class, typename... Args, std::size_t... I>
void DispatchEventArgs(Target* target, void (Class::*handler)(Args...), DISPPARAMS* params,
                       std::index_sequence<I...>) {
    (target->*handler)(event_args::Take<Args>(params->rgvarg[sizeof...(Args) - 1 - I])...);
}

template <typename Target, typename Class, typename... Args>
void DispatchEvent(Target* target, void (Class::*handler)(Args...), DISPPARAMS* params) {
    if (!params || params->cArgs != sizeof...(Args))
        return;
    DispatchEventArgs(target, handler, params, std::index_sequence_for<Args...>{});
}
