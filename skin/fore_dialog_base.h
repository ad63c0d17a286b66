// The fore window of a translucent pair: a colour-keyed modeless dialog over its
// back window. Only its controls show; presses on its key-coloured background reach
// the back window.
#pragma once

#include "platform/dialog.h"

class CForeDialogBase : public CDialog {
    DECLARE_DYNAMIC(CForeDialogBase)

public:
    CForeDialogBase(UINT templateId, CWnd* parent);
    ~CForeDialogBase() override;

    // Creates the window over its parent, which becomes its owner, and shows it.
    BOOL CreateOverParent();

    // The back window is about to hide because the game window takes over.
    virtual void OnBackHide() {}
    // The back window has just been shown again.
    virtual void OnBackShow() {}

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);

    COLORREF m_crKey = 0;

    DECLARE_MESSAGE_MAP()

private:
    CBrush m_brushKey;
};
