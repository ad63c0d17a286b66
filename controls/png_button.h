// An owner-drawn push button whose look is one frame of a four-frame PNG strip:
// normal, hover, pressed, disabled. It tracks the mouse itself to switch frames.
#pragma once

#include "platform/button.h"
#include "platform/gdiplus.h"
#include "platform/resources.h"

constexpr int PNGBTN_NORMAL = 1;
constexpr int PNGBTN_HOVER = 2;
constexpr int PNGBTN_DOWN = 3;
constexpr int PNGBTN_DISABLED = 4;

class CPngButton : public CButton {
    DECLARE_DYNAMIC(CPngButton)

public:
    CPngButton() = default;
    ~CPngButton() override;

    // Loads the strip and sizes the button to one frame.
    void SetPngImage(UINT resourceId);
    static Gdiplus::Image* LoadPngFromResource(HINSTANCE module, UINT resourceId);
    bool DrawFrame(CDC* dc, Gdiplus::Image* image, int state);

    void DrawItem(DRAWITEMSTRUCT* item) override;

protected:
    void PreSubclassWindow() override;

    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnPaint();
    void OnMouseHover(UINT flags, CPoint point);
    void OnMouseLeave();

    bool m_bTracking = false;
    Gdiplus::Image* m_pImage = nullptr;
    int m_nState = PNGBTN_NORMAL;
    // Unset until a strip loads; a button without one keeps its size and draws nothing.
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;

    DECLARE_MESSAGE_MAP()

private:
    void SetState(int state);
};
