// The wrapper of the hosted browser control: its operations as late-bound calls,
// and its events through an event table keyed by control number.
#pragma once

#include "platform/window.h"

class CExplorer : public CWnd {
    DECLARE_DYNAMIC(CExplorer)

public:
    virtual BOOL Create(const char16_t* className, const char16_t* windowName, DWORD style,
                        const RECT& rect, CWnd* parent, UINT id, void* context = nullptr);

    void Navigate(const char16_t* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                  VARIANT* headers);
    void GoBack();
    void Refresh();
    LPDISPATCH get_Document();
    void put_Left(long value);
    void put_Top(long value);
    void put_Width(long value);
    void put_Height(long value);
    void put_Silent(BOOL value);
    void ExecWB(long command, long option, VARIANT* in, VARIANT* out);
    // Runs the page's beforeunload, as closing a browser tab does; false when the player
    // chose to stay on the page.
    bool MayClose();
    // After a game: the sign-in page afresh, where a game address does not hand off.
    void ReturnToSignIn(const CString& url);

protected:
    // Runs before every navigation; it never cancels one.
    void OnBeforeNavigate2(LPDISPATCH disp, VARIANT* url, VARIANT* flags, VARIANT* targetFrameName,
                           VARIANT* postData, VARIANT* headers, BOOL* cancel);
    // Runs when a navigation of the page or of one of its frames has completed.
    void OnNavigateComplete2(LPDISPATCH disp, VARIANT* url);
    // Runs when a document has loaded: the page loses its scroll bars and border.
    void OnDocumentComplete(LPDISPATCH disp, VARIANT* url);

    DECLARE_EVENTSINK_MAP()

private:
    // From the sign-in page's reload after a game until its first document completes:
    // neither it nor its frames may open the game again by themselves.
    bool m_bBackFromGame = false;
    bool m_bSignInCommitted = false;
};
