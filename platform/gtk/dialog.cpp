// Dialogs: creation from templates, modal loops and dialog keys.
#include "platform/dialog.h"
#include "platform/app.h"
#include "platform/gtk/application.h"
#include "platform/gtk/button.h"
#include "platform/gtk/layered.h"
#include "platform/resources.h"

#include <cstdio>

// Lives on the stack of RunModalLoop; m_pModalLoop points at it only for the length of that call.
struct ModalLoop {
    GMainLoop* loop;
};

// Builds window, controls and focus in that order. False means that WM_CREATE answered -1, a
// control could not be made, or the window was gone before the end.
bool CDialog::CreateFromTemplate(const DialogTemplate& dialog, CWnd* owner, bool modal) {
    m_bModal = modal;
    WindowImpl* impl = vp::CreateTopLevel(this, dialog, owner ? owner->m_hWnd : nullptr);
    if (modal)
        vp::OpenBrowserAfterFirstFrameOf(impl);
    CREATESTRUCT create{impl->x, impl->y, impl->cx, impl->cy, impl->style, impl->exStyle};
    if (impl->Send(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow();
        return false;
    }
    for (const DialogControlTemplate& control : dialog.controls) {
        // Handlers run during creation and may destroy the window, so m_hWnd is looked at again
        // before each control and around OnInitDialog.
        if (!m_hWnd)
            return false;
        int x = DialogUnitsToPixelsX(control.x), y = DialogUnitsToPixelsY(control.y);
        int cx = DialogUnitsToPixelsX(control.cx), cy = DialogUnitsToPixelsY(control.cy);
        WindowImpl* child = nullptr;
        if (control.kind == ControlKind::PushButton)
            child = vp::CreateButton(impl, control.id, CString(control.text), x, y, cx, cy,
                                     control.style);
        else if (vp::IsControlContainerEnabled())
            child = vp::CreateActiveXControl(impl, control.id, control.classId, x, y, cx, cy,
                                             control.style);
        else
            std::fprintf(stderr,
                         "veilpane: dialog %u hosts a browser control, but the control "
                         "container was not enabled\n",
                         m_nIDTemplate);
        if (!child) {
            DestroyWindow();
            return false;
        }
    }
    if (!m_hWnd)
        return false;
    // TRUE asks for the default focus; a handler that has set the focus itself returns FALSE to
    // keep it.
    BOOL setDefaultFocus = OnInitDialog();
    if (!m_hWnd)
        return false;
    if (setDefaultFocus) {
        for (WindowImpl* child : impl->children) {
            // The first child that Tab could reach gets the focus; if there is none, the focus
            // stays as it is.
            if ((child->style & WS_TABSTOP) && (child->style & WS_VISIBLE) &&
                !(child->style & WS_DISABLED)) {
                child->wnd->SetFocus();
                break;
            }
        }
    }
    return true;
}

bool CDialog::CanRunModalLoop() {
    return !vp::IsQuitting();
}

void CDialog::RunModalLoop() {
    ModalLoop modal{g_main_loop_new(nullptr, FALSE)};
    // Set before the loop runs, so that EndModalLoop can find it from a handler, and cleared
    // afterwards, so that a late call does not touch a released loop.
    m_pModalLoop = &modal;
    vp::RunModalLoop(this, modal.loop);
    g_main_loop_unref(modal.loop);
    m_pModalLoop = nullptr;
}

// Does nothing when no modal loop is running. Otherwise the loop stops once control returns to it,
// so the caller's remaining code still runs.
void CDialog::EndModalLoop() {
    if (m_pModalLoop)
        g_main_loop_quit(m_pModalLoop->loop);
}

namespace {

// Collected anew for each Tab press, in the order of the children, so controls shown, hidden or
// disabled meanwhile are taken into account.
std::vector<WindowImpl*> TabStops(WindowImpl* dialog) {
    std::vector<WindowImpl*> stops;
    for (WindowImpl* child : dialog->children) {
        if ((child->style & WS_TABSTOP) && (child->style & WS_VISIBLE) &&
            !(child->style & WS_DISABLED))
            stops.push_back(child);
    }
    return stops;
}

} // namespace

// Dialog keys: Enter is OK (or clicks the focused push button), Escape is Cancel,
// Tab moves between tab stops. Only key presses aimed at this dialog.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // IsLive has to come before TopLevel, which would otherwise be called on a window that may be
    // gone.
    if (!m_hWnd || !vp::IsLive(msg->hwnd) || msg->hwnd->TopLevel() != m_hWnd)
        return FALSE;
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    WindowImpl* target = msg->hwnd;
    switch (msg->wParam) {
    case VK_RETURN:
        if (vp::IsPushButton(target))
            SendMessage(WM_COMMAND, MAKEWPARAM(WORD(target->id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(target));
        else
            SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    case VK_ESCAPE:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    case VK_TAB: {
        if (target->wantsTab)
            return FALSE;
        std::vector<WindowImpl*> stops = TabStops(m_hWnd);
        if (stops.empty())
            return TRUE;
        bool back = false;
        GdkModifierType state;
        // The message does not carry the Shift state, so it is read from the GTK event being
        // handled; without one, Tab goes forward.
        if (gtk_get_current_event_state(&state))
            back = (state & GDK_SHIFT_MASK) != 0;
        // The size itself stands for "not a tab stop"; Tab then starts at the first stop in either
        // direction.
        size_t at = stops.size();
        for (size_t i = 0; i < stops.size(); ++i) {
            if (stops[i] == target)
                at = i;
        }
        // Wraps at both ends. With three stops, forward from 2 gives (2 + 1) % 3 = 0, and back
        // from 0 gives (0 + 3 - 1) % 3 = 2. Adding the size first keeps the unsigned index from
        // going below zero.
        size_t next = at == stops.size() ? 0
                      : back             ? (at + stops.size() - 1) % stops.size()
                                         : (at + 1) % stops.size();
        stops[next]->wnd->SetFocus();
        return TRUE;
    }
    default:
        return FALSE;
    }
}
