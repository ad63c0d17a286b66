// The back window of a translucent pair: a top-level whose whole look is a PNG skin
// with per-pixel alpha. It owns the fore window that carries the controls.
#pragma once

#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/gdiplus.h"
#include "skin/back_switch.h"

class CForeDialogBase;

class CBackDialogBase : public CDialog {
    DECLARE_DYNAMIC(CBackDialogBase)

public:
    CBackDialogBase();
    ~CBackDialogBase() override;

    // A new fore window whose parent is this window, or null.
    virtual CForeDialogBase* CreateForeDialog() = 0;

    // Paints the skin into the window at its position and gives it the skin's size.
    void UpdateLayeredBackground();

    CWinApp* m_pApp = nullptr;

protected:
    BOOL OnInitDialog() override;

    // Runs before the dialog's controls exist: the fore window is made here.
    int OnCreate(CREATESTRUCT* create);
    BOOL OnEraseBkgnd(CDC* dc);
    // The fore window follows every move and size change, minimizing included.
    void OnMove(int x, int y);
    void OnSize(UINT type, int cx, int cy);
    // A press on the skin drags the window.
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnBackSwitch(WPARAM code, LPARAM lParam);

    Gdiplus::Image* m_pImage = nullptr;
    CForeDialogBase* m_pForeDialog = nullptr;
    HICON m_hIcon = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    bool SkinUsable() const;
    void KeepControlsOnScreen();
    void FollowWithForeDialog();
};
