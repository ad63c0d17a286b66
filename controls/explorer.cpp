/*
 * Hosts the web browser control, calls it by dispatch number and reacts to its events. Each
 * completed navigation normally goes on to HandOffToGame. After ReturnToSignIn a guard made of two
 * flags holds back game addresses, until a document completes or the page itself is turned away.
 * OnDocumentComplete ends the guard and then restyles the page's body.
 */
#include "controls/explorer.h"

#include "game/game_address.h"
#include "game/hand_off.h"
#include "platform/html.h"
#include "res/resource.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CExplorer, CWnd)

BOOL CExplorer::Create(const char16_t*, const char16_t* windowName, DWORD style, const RECT& rect,
                       CWnd* parent, UINT id, void*) {
    return CreateControl(CLSID_WebBrowser, windowName, style, rect, parent, id);
}

void CExplorer::Navigate(const char16_t* url, VARIANT* flags, VARIANT* targetFrameName,
                         VARIANT* postData, VARIANT* headers) {
    // The type string describes the arguments that follow, in number and order. They are variadic,
    // so the compiler does not catch a mismatch.
    InvokeHelper(104, DISPATCH_METHOD, VT_EMPTY, nullptr,
                 VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT, url, flags,
                 targetFrameName, postData, headers);
}

void CExplorer::GoBack() {
    InvokeHelper(100, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

void CExplorer::Refresh() {
    InvokeHelper(-550, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

// The caller owns the returned reference and must release it; null means there is no document.
LPDISPATCH CExplorer::get_Document() {
    LPDISPATCH document = nullptr;
    InvokeHelper(203, DISPATCH_PROPERTYGET, VT_DISPATCH, &document, nullptr);
    return document;
}

void CExplorer::put_Left(long value) {
    SetProperty(206, VT_I4, value);
}
void CExplorer::put_Top(long value) {
    SetProperty(207, VT_I4, value);
}
void CExplorer::put_Width(long value) {
    SetProperty(208, VT_I4, value);
}
void CExplorer::put_Height(long value) {
    SetProperty(209, VT_I4, value);
}
void CExplorer::put_Silent(BOOL value) {
    SetProperty(551, VT_BOOL, value);
}

void CExplorer::ExecWB(long command, long option, VARIANT* in, VARIANT* out) {
    InvokeHelper(502, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_I4 VTS_I4 VTS_PVARIANT VTS_PVARIANT,
                 command, option, in, out);
}

bool CExplorer::MayClose() {
    VARIANT may;
    // Starts the answer as VT_EMPTY, so a command that writes nothing counts as consent. Only an
    // explicit VARIANT_FALSE keeps the window open.
    VariantInit(&may);
    ExecWB(OLECMDID_ONUNLOAD, OLECMDEXECOPT_PROMPTUSER, nullptr, &may);
    // A control that does not answer lets the window close.
    return may.vt != VT_BOOL || may.boolVal != VARIANT_FALSE;
}

void CExplorer::ReturnToSignIn(const CString& url) {
    // Both flags are set before navigating, so that events of this navigation already find the
    // guard in place.
    m_bBackFromGame = true;
    m_bSignInCommitted = false;
    Navigate(url, nullptr, nullptr, nullptr, nullptr);
}

BEGIN_EVENTSINK_MAP(CExplorer, CWnd)
ON_EVENT(CExplorer, IDC_EXPLORER_LOGIN, 250, OnBeforeNavigate2)
ON_EVENT(CExplorer, IDC_EXPLORER_LOGIN, 252, OnNavigateComplete2)
ON_EVENT(CExplorer, IDC_EXPLORER_LOGIN, 259, OnDocumentComplete)
END_EVENTSINK_MAP()

void CExplorer::OnBeforeNavigate2(LPDISPATCH, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                  BOOL*) {}

// A closed game stays closed: a sign-in address, or a frame of its page, that leads
// straight to the game does not reopen it when the launcher comes back.
void CExplorer::OnNavigateComplete2(LPDISPATCH, VARIANT* url) {
    if (m_bBackFromGame) {
        // The first completion under the guard is taken as the page and later ones as its frames,
        // so the flag is read before it is set. For example, an ordinary sign-in page passes on to
        // HandOffToGame, then a frame with a game address is reported and stopped while the guard
        // stays up.
        bool signInPage = !m_bSignInCommitted;
        m_bSignInCommitted = true;
        CString address = url && url->vt == VT_BSTR ? CString(url->bstrVal) : CString();
        if (IsGameAddress(address)) {
            std::fprintf(stderr,
                         "veilpane: the sign-in page leads straight to the game (%.200s), "
                         "which was just closed; it was not opened again. Close the launcher "
                         "and start Veilpane again to play.\n",
                         address.ToUtf8().c_str());
            // Only the page itself is turned away: going back from a frame would leave it.
            if (signInPage) {
                // Lowered before going back, so the navigation that follows is treated as an
                // ordinary one.
                m_bBackFromGame = false;
                GoBack();
            }
            return;
        }
    }
    HandOffToGame(*this, url);
}

void CExplorer::OnDocumentComplete(LPDISPATCH, VARIANT*) {
    // Comes before the early returns, so the guard ends even when there is no document to style.
    // From here on a game address reaches HandOffToGame again.
    m_bBackFromGame = false;
    LPDISPATCH disp = get_Document();
    if (!disp)
        return;
    IHTMLDocument2* document = nullptr;
    // The pointer stays null if the document is not HTML, and that is what gets tested. The new
    // interface holds its own reference, so disp can be released at once.
    disp->QueryInterface(IHTMLDocument2::IID, reinterpret_cast<void**>(&document));
    disp->Release();
    if (!document)
        return;
    IHTMLElement* body = nullptr;
    // The call can succeed and still give no body, so both results are checked.
    if (FAILED(document->get_body(&body)) || !body) {
        document->Release();
        return;
    }
    IHTMLBodyElement* bodyElement = nullptr;
    // A body without this interface skips the scroll setting but still gets the style below.
    body->QueryInterface(IHTMLBodyElement::IID, reinterpret_cast<void**>(&bodyElement));
    if (bodyElement) {
        BSTR no = SysAllocString(u"no");
        bodyElement->put_scroll(no);
        // The setter does not take over the string, so it is freed here.
        SysFreeString(no);
        bodyElement->Release();
    }
    IHTMLStyle* style = nullptr;
    body->get_style(&style);
    if (style) {
        BSTR hidden = SysAllocString(u"hidden");
        BSTR none = SysAllocString(u"none");
        style->put_overflow(hidden);
        style->put_border(none);
        SysFreeString(hidden);
        SysFreeString(none);
        style->Release();
    }
    body->Release();
    document->Release();
}
