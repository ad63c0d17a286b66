/*
 * Shows a button as one quarter of a picture strip and switches quarters as the mouse enters,
 * presses, releases and leaves. Until SetPngImage has loaded a strip, drawing does nothing. The
 * mouse handlers choose a state and pass it to SetState, which invalidates the button's area; the
 * owner-draw request that follows reaches DrawItem, and DrawFrame copies the part of the strip for
 * that state. The object owns the loaded image and deletes it when destroyed.
 */
#include "controls/png_button.h"

#include "platform/com.h"

#include <cstdio>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CPngButton, CButton)

CPngButton::~CPngButton() {
    delete m_pImage;
}

BEGIN_MESSAGE_MAP(CPngButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_PAINT()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

// A strip that cannot give four frames leaves the button at its template's size, where
// it can still be clicked, with no picture.
void CPngButton::SetPngImage(UINT resourceId) {
    m_pImage = LoadPngFromResource(AfxGetResourceHandle(), resourceId);
    std::string fault;
    if (!m_pImage)
        fault = "is missing from the build";
    else if (m_pImage->GetLastStatus() == Gdiplus::GdiplusNotInitialized)
        fault = "could not be decoded because image decoding was not started";
    else if (m_pImage->GetLastStatus() != Gdiplus::Ok)
        fault = "could not be decoded";
    else if (m_pImage->GetWidth() < 4)
        fault = "is " + std::to_string(m_pImage->GetWidth()) +
                " pixels wide, too narrow for its four frames";
    if (!fault.empty()) {
        std::fprintf(stderr,
                     "veilpane: the button picture (PNG resource %u) %s; the button shows no "
                     "picture. Reinstall Veilpane to restore it.\n",
                     resourceId, fault.c_str());
        // With the pointer cleared, DrawFrame returns early and the destructor has nothing left to
        // delete.
        delete m_pImage;
        m_pImage = nullptr;
        return;
    }
    // The width is at least 4 here, so a frame is at least 1 pixel wide; a 103-pixel strip gives
    // 25.
    m_nFrameWidth = int(m_pImage->GetWidth()) / 4;
    m_nFrameHeight = int(m_pImage->GetHeight());
    SetWindowPos(nullptr, 0, 0, m_nFrameWidth, m_nFrameHeight, SWP_NOMOVE | SWP_NOACTIVATE);
}

Gdiplus::Image* CPngButton::LoadPngFromResource(HINSTANCE module, UINT resourceId) {
    HRSRC resource = FindResource(module, MAKEINTRESOURCE(resourceId), u"PNG");
    if (!resource)
        return nullptr;
    const void* bytes = LockResource(LoadResource(module, resource));
    if (!bytes)
        return nullptr;
    DWORD size = SizeofResource(module, resource);
    // CreateStreamOnHGlobal needs a movable global block, so the resource's bytes are copied into
    // one.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last release. If no stream was
    // made, the block is still ours to free.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        GlobalFree(block);
        return nullptr;
    }
    // The stream, and with it the block, lives as long as the image holds it.
    auto* image = new Gdiplus::Image(stream, FALSE);
    stream->Release();
    // An image that failed to decode is returned too, so the caller checks GetLastStatus as well
    // as null, and owns the result.
    return image;
}

bool CPngButton::DrawFrame(CDC* dc, Gdiplus::Image* image, int state) {
    if (!image || !m_pImage)
        return false;
    int width = int(m_pImage->GetWidth());
    int height = int(m_pImage->GetHeight());
    int q = width / 4;
    int from = 0, to = 0;
    switch (state) {
    case PNGBTN_NORMAL:
        from = 0, to = q;
        break;
    case PNGBTN_HOVER:
        from = q, to = 2 * q;
        break;
    case PNGBTN_DOWN:
        from = 2 * q, to = 3 * q;
        break;
    case PNGBTN_DISABLED:
        // The last frame also takes the remainder of the division: in a 103-pixel strip it spans
        // 75 to 103.
        from = 3 * q, to = width;
        break;
    default:
        return false;
    }
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.DrawImage(image, Gdiplus::Rect{0, 0, to - from, height}, from, 0, to - from, height,
                       Gdiplus::UnitPixel);
    return true;
}

void CPngButton::DrawItem(DRAWITEMSTRUCT* item) {
    // Set directly, because SetState would invalidate the area again in the middle of painting.
    if (!IsWindowEnabled())
        m_nState = PNGBTN_DISABLED;
    DrawFrame(CDC::FromHandle(item->hDC), m_pImage, m_nState);
}

void CPngButton::PreSubclassWindow() {
    ModifyStyle(0, BS_OWNERDRAW);
    ModifyStyle(0, WS_CLIPSIBLINGS);
}

// The parent repaints its background under the button, then the button repaints.
void CPngButton::SetState(int state) {
    m_nState = state;
    CRect rect;
    GetWindowRect(&rect);
    if (CWnd* parent = GetParent()) {
        parent->ScreenToClient(&rect);
        parent->InvalidateRect(&rect, TRUE);
    }
}

BOOL CPngButton::OnEraseBkgnd(CDC*) {
    // Reports the erase as done, so the background the parent painted stays behind the picture's
    // transparent parts.
    return TRUE;
}

void CPngButton::OnMouseMove(UINT flags, CPoint point) {
    // One request serves a whole visit of the mouse, until OnMouseLeave clears the flag. If the
    // request fails, the flag stays false and the next move tries again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT request;
        request.cbSize = sizeof(request);
        request.dwFlags = TME_LEAVE | TME_HOVER;
        request.hwndTrack = m_hWnd;
        request.dwHoverTime = 1;
        m_bTracking = _TrackMouseEvent(&request) != FALSE;
    }
    CButton::OnMouseMove(flags, point);
}

// A button held down keeps its pressed look, however late the hover arrives.
void CPngButton::OnMouseHover(UINT, CPoint) {
    if (m_nState != PNGBTN_HOVER && m_nState != PNGBTN_DOWN)
        SetState(PNGBTN_HOVER);
}

void CPngButton::OnMouseLeave() {
    m_bTracking = false;
    SetState(PNGBTN_NORMAL);
}

void CPngButton::OnLButtonDown(UINT flags, CPoint point) {
    if (m_nState != PNGBTN_DOWN)
        SetState(PNGBTN_DOWN);
    CButton::OnLButtonDown(flags, point);
}

void CPngButton::OnLButtonUp(UINT flags, CPoint point) {
    if (m_nState != PNGBTN_HOVER)
        SetState(PNGBTN_HOVER);
    CButton::OnLButtonUp(flags, point);
}

void CPngButton::OnPaint() {
    CButton::OnPaint();
}
