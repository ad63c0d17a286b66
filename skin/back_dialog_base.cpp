/*
 * Runs the launcher's back window, which shows the skin as a layered window, with a second dialog
 * for the controls lying on top. The constructor decodes the skin, OnCreate makes the fore dialog,
 * and OnInitDialog then sizes, paints and places the window, so each step finds what the one
 * before prepared. From then on every move or resize takes the fore dialog along. WM_BACKSWITCH
 * messages hide the pair for the game, bring it back or minimize it. If the skin cannot be
 * decoded, the same steps run with a plain window of fixed size.
 */
#include "skin/back_dialog_base.h"

#include "game/dlg_game.h"
#include "platform/com.h"
#include "platform/resources.h"
#include "res/resource.h"
#include "skin/fore_dialog_base.h"

#include <cstdio>
#include <cstring>

namespace {

// The skin's size, also given to a window whose skin could not be decoded.
constexpr int kSkinWidth = 1348;
constexpr int kSkinHeight = 682;

// Copies the resource into a memory block and decodes it through a stream. An image is returned
// even when decoding fails, so callers have to ask SkinUsable before using it.
Gdiplus::Image* LoadSkin() {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC resource = FindResource(module, MAKEINTRESOURCE(IDR_PNG_BACKGROUND), u"PNG");
    DWORD size = SizeofResource(module, resource);
    const void* bytes = LockResource(LoadResource(module, resource));
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
    if (block && bytes)
        std::memcpy(GlobalLock(block), bytes, size);
    IStream* stream = nullptr;
    // FALSE means that releasing the stream does not free the block.
    CreateStreamOnHGlobal(block, FALSE, &stream);
    // The block stays: the image may read its stream for as long as it lives.
    auto* image = new Gdiplus::Image(stream, FALSE);
    if (stream)
        stream->Release();
    return image;
}

} // namespace

IMPLEMENT_DYNAMIC(CBackDialogBase, CDialog)

CBackDialogBase::CBackDialogBase() : CDialog(IDD_BACK, nullptr) {
    m_pImage = LoadSkin();
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_APP_ICON) : nullptr;
}

// The fore dialog goes first, while its parent window still exists. The pointers are cleared
// because DestroyWindow can still send messages to the handlers here, and those test for null.
CBackDialogBase::~CBackDialogBase() {
    delete m_pForeDialog;
    m_pForeDialog = nullptr;
    delete m_pImage;
    m_pImage = nullptr;
    if (m_hWnd)
        DestroyWindow();
}

BEGIN_MESSAGE_MAP(CBackDialogBase, CDialog)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_MOVE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_BACKSWITCH, OnBackSwitch)
END_MESSAGE_MAP()

bool CBackDialogBase::SkinUsable() const {
    // The width test also turns away an image that reports no error but has nothing to draw.
    return m_pImage && m_pImage->GetLastStatus() == Gdiplus::Ok && m_pImage->GetWidth() > 0;
}

// WM_CREATE arrives before OnInitDialog, so the fore dialog already exists when its size is set
// there. Returning -1 cancels the window's creation.
int CBackDialogBase::OnCreate(CREATESTRUCT* create) {
    if (CDialog::OnCreate(create) == -1)
        return -1;
    m_pForeDialog = CreateForeDialog();
    if (m_pForeDialog)
        m_pForeDialog->CreateOverParent();
    return 0;
}

BOOL CBackDialogBase::OnInitDialog() {
    CDialog::OnInitDialog();
    bool skin = SkinUsable();
    if (!skin)
        std::fprintf(stderr,
                     "veilpane: the launcher's skin (PNG resource %u) could not be decoded%s; "
                     "showing a plain window instead. Reinstall Veilpane to restore it.\n",
                     IDR_PNG_BACKGROUND,
                     m_pImage && m_pImage->GetLastStatus() == Gdiplus::GdiplusNotInitialized
                         ? " because image decoding was not started"
                         : "");
    int width = skin ? int(m_pImage->GetWidth()) : kSkinWidth;
    int height = skin ? int(m_pImage->GetHeight()) : kSkinHeight;

    // Without a caption the window has no title bar to add to the skin's size.
    ModifyStyle(WS_CHILD | WS_CAPTION, WS_POPUP);
    // A window without its skin stays opaque, so that it never shows as nothing.
    if (skin)
        ModifyStyleEx(0, WS_EX_LAYERED);
    if (m_pForeDialog && m_pForeDialog->m_hWnd)
        m_pForeDialog->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    ModifyStyle(0, WS_MINIMIZEBOX);
    SetWindowText(u"Orlandel");
    // Either branch gives the window its final size, which CenterWindow needs; the layered update
    // sets the size by itself.
    if (skin)
        UpdateLayeredBackground();
    else
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    CenterWindow();
    KeepControlsOnScreen();
    return TRUE;
}

// Centred, a launcher larger than the work area would have its controls, which lie
// towards its top right, half off screen: along a side where it does not fit, its right
// edge goes to the work area's right edge, and its top to the work area's top.
void CBackDialogBase::KeepControlsOnScreen() {
    RECT area, rect;
    // If the work area cannot be read, the window simply stays centred.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return;
    GetWindowRect(&rect);
    int x = rect.left, y = rect.top;
    // Each side is judged alone. In a work area of 1280 by 700 at (0, 0), a skin of 1348 by 682
    // moves to x = -68 and keeps its centred y.
    if (rect.right - rect.left > area.right - area.left)
        x = area.right - (rect.right - rect.left);
    if (rect.bottom - rect.top > area.bottom - area.top)
        y = area.top;
    if (x != rect.left || y != rect.top)
        SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws the skin into a 32 bit bitmap and hands that to Windows as the window's whole content,
// alpha included. Later moves need no repainting, since the system keeps the picture.
void CBackDialogBase::UpdateLayeredBackground() {
    if (!SkinUsable())
        return;
    HDC screenDC = ::GetDC(m_hWnd);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    int width = int(m_pImage->GetWidth());
    int height = int(m_pImage->GetHeight());

    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows are rounded up to whole 32 bit words: 1348 pixels take 5392 bytes, and 682 rows take
    // 3677344.
    info.bmiHeader.biSizeImage = DWORD(((width * 32 + 31) / 32) * 4 * height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screenDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(memoryDC);
        ::ReleaseDC(m_hWnd, screenDC);
        return;
    }
    // Starts from full transparency, so pixels the skin leaves clear stay clear.
    std::memset(bits, 0, info.bmiHeader.biSizeImage);

    HGDIOBJ previous = SelectObject(memoryDC, bitmap);
    auto* graphics = new Gdiplus::Graphics(memoryDC);
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    // Giving the size in pixels stops GDI+ from scaling the image by the resolution stored in it.
    graphics->DrawImage(m_pImage, 0, 0, width, height);

    RECT rect;
    GetWindowRect(&rect);
    POINT destination{rect.left, rect.top};
    SIZE size{width, height};
    POINT source{0, 0};
    // The constant alpha of 255 leaves the bitmap's own alpha as the only transparency.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWnd, screenDC, &destination, &size, memoryDC, &source, 0, &blend,
                          ULW_ALPHA);

    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memoryDC, previous);
    DeleteObject(bitmap);
    DeleteDC(memoryDC);
    delete graphics;
    ::ReleaseDC(m_hWnd, screenDC);
}

// Returning TRUE tells Windows that the background is done, so it is never painted over.
BOOL CBackDialogBase::OnEraseBkgnd(CDC*) {
    return TRUE;
}

// Lays the fore dialog exactly over its parent, on top, and shows it if it was hidden. Moves can
// arrive before the fore dialog exists or after it is gone, hence the test.
void CBackDialogBase::FollowWithForeDialog() {
    if (!m_pForeDialog || !m_pForeDialog->m_hWnd)
        return;
    RECT rect;
    m_pForeDialog->GetParent()->GetWindowRect(&rect);
    m_pForeDialog->SetWindowPos(&wndTop, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, SWP_SHOWWINDOW);
}

void CBackDialogBase::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    FollowWithForeDialog();
}

void CBackDialogBase::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    FollowWithForeDialog();
}

void CBackDialogBase::OnLButtonDown(UINT flags, CPoint point) {
    // Starts the system's own window move as if a caption had been pressed, so the skin can be
    // dragged anywhere. The call returns when the drag ends; meanwhile OnMove keeps the fore
    // dialog in place.
    SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    CDialog::OnLButtonDown(flags, point);
}

// For BACKSWITCH_HIDE, lParam has to be a DlgGame pointer or 0; the other codes ignore it. Every
// code answers 1.
LRESULT CBackDialogBase::OnBackSwitch(WPARAM code, LPARAM lParam) {
    switch (code) {
    case BACKSWITCH_HIDE: {
        auto* game = reinterpret_cast<DlgGame*>(lParam);
        // The game becomes the application's main window before the launcher hides.
        if (m_pApp)
            m_pApp->m_pMainWnd = game;
        if (game)
            game->m_pApp = m_pApp;
        if (m_pForeDialog)
            m_pForeDialog->OnBackHide();
        ShowWindow(SW_HIDE);
        break;
    }
    case BACKSWITCH_SHOW:
        // A launcher that was minimized when the game took over comes back whole.
        ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
        if (m_pForeDialog)
            m_pForeDialog->OnBackShow();
        break;
    default:
        // Posted, not sent, so the window minimizes only after this message has been answered.
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    }
    return 1;
}
