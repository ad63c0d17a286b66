// Strings and variants of dispatch calls.
#include "platform/com.h"

#include <cstdlib>
#include <cstring>
#include <string>

// A length prefix, as BSTRs carry.
BSTR SysAllocString(const char16_t* text) {
    if (!text)
        return nullptr;
    std::size_t length = std::char_traits<char16_t>::length(text);
    // For "ab" this is 4 bytes of prefix plus 3 * 2 of text and terminator, 10 in all, and the
    // prefix holds 4. The caller gets a pointer past the prefix, so only SysFreeString can free
    // it.
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * 2));
    if (!block)
        return nullptr;
    std::uint32_t bytes = std::uint32_t(length * 2);
    std::memcpy(block, &bytes, sizeof bytes);
    auto* string = reinterpret_cast<char16_t*>(block + sizeof(std::uint32_t));
    std::memcpy(string, text, (length + 1) * 2);
    return string;
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->lVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if (v->vt == VT_DISPATCH && v->pdispVal)
        v->pdispVal->Release();
    // Back to VT_EMPTY, so that clearing the variant twice does not free the string or release the
    // object twice.
    VariantInit(v);
    return S_OK;
}
