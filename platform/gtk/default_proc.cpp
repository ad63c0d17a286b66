// Default processing of window messages.
#include "platform/gtk/button.h"
#include "platform/gtk/drawing.h"
#include "platform/gtk/layered.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/pointer.h"

namespace {

// Rebuilds the whole list from both slots, so a replaced icon drops out of it.
void SetIcons(WindowImpl* impl) {
    // The big and the small icon are often one: each picture is listed once.
    GList* icons = nullptr;
    for (HICON icon : {impl->iconBig, impl->iconSmall}) {
        for (GdkPixbuf* picture : vp::PicturesOf(icon)) {
            if (!g_list_find(icons, picture))
                icons = g_list_append(icons, picture);
        }
    }
    gtk_window_set_icon_list(GTK_WINDOW(impl->widget), icons);
    // Frees the list alone: GTK has taken its own references, and the pictures still belong to
    // their icons.
    g_list_free(icons);
}

LRESULT SystemCommand(WindowImpl* impl, UINT command) {
    WindowImpl* top = impl->TopLevel();
    // The low four bits of a system command are not part of its number: 0xF012 & 0xFFF0 gives
    // 0xF010, which is SC_MOVE.
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        vp::Show(top, SW_MINIMIZE);
        return 0;
    case SC_MOVE:
        vp::BeginMoveLoop(top);
        return 0;
    case SC_CLOSE:
        top->Send(WM_CLOSE);
        return 0;
    case SC_RESTORE:
        vp::Show(top, SW_RESTORE);
        return 0;
    case SC_MAXIMIZE:
        vp::Show(top, SW_SHOWMAXIMIZED);
        return 0;
    default:
        return 0;
    }
}

} // namespace

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowImpl* impl = m_hWnd;
    if (!impl)
        return 0;
    // Push buttons never reach the switch below; their background counts as erased, so the answer
    // to WM_ERASEBKGND is TRUE.
    if (vp::IsPushButton(impl)) {
        vp::ButtonDefault(impl, message, wParam, lParam);
        return message == WM_ERASEBKGND ? TRUE : 0;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        return SystemCommand(impl, UINT(wParam));
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSKEYDOWN:
        // Posted rather than sent, so the closing starts after this key's handling has returned.
        // It comes back as WM_SYSCOMMAND and ends in WM_CLOSE for the top-level.
        if (wParam == VK_F4)
            ::PostMessage(impl->TopLevel(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SETICON: {
        if (!impl->topLevel)
            return 0;
        auto icon = reinterpret_cast<HICON>(lParam);
        // Whatever is not ICON_BIG lands in the small slot. The handle that was there goes back to
        // the sender and is not destroyed here.
        HICON& slot = wParam == ICON_BIG ? impl->iconBig : impl->iconSmall;
        HICON previous = slot;
        slot = icon;
        SetIcons(impl);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_CTLCOLORDLG: {
        // Made on the first request and then shared by all dialogs, so a receiver must not delete
        // it.
        static HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
        return reinterpret_cast<LRESULT>(face);
    }
    case WM_DRAWITEM: {
        LRESULT result = 0;
        return vp::NotifyChild(impl, message, wParam, lParam, &result) ? result : 0;
    }
    case WM_ERASEBKGND:
        // Top-levels are dialogs: their background is the dialog colour (or the key).
        if (impl->topLevel) {
            vp::EraseDialogBackground(impl, reinterpret_cast<HDC>(wParam));
            return TRUE;
        }
        return 0;
    default:
        return 0;
    }
}
