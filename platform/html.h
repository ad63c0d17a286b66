// The HTML document interfaces the program uses on the browser's top-level document.
#pragma once

#include "platform/com.h"

// Declares the few calls that lead from a document to the look of its page: the document gives its
// body, the body its style, and the style takes overflow and border, while scrolling has an
// interface of its own.
struct IHTMLStyle : IDispatch {
    static constexpr REFIID IID = "IHTMLStyle";
    virtual HRESULT put_overflow(BSTR value) = 0;
    virtual HRESULT put_border(BSTR value) = 0;

protected:
    // Protected, so that nobody deletes through the interface; references are given back with
    // Release.
    ~IHTMLStyle() = default;
};

struct IHTMLElement : IDispatch {
    static constexpr REFIID IID = "IHTMLElement";
    virtual HRESULT get_style(IHTMLStyle** style) = 0;

protected:
    ~IHTMLElement() = default;
};

struct IHTMLBodyElement : IDispatch {
    static constexpr REFIID IID = "IHTMLBodyElement";
    virtual HRESULT put_scroll(BSTR value) = 0;

protected:
    ~IHTMLBodyElement() = default;
};

struct IHTMLDocument2 : IDispatch {
    static constexpr REFIID IID = "IHTMLDocument2";
    virtual HRESULT get_body(IHTMLElement** body) = 0;

protected:
    ~IHTMLDocument2() = default;
};
