// Dialogs: native dialogs from the program's templates, and modal loops of our own.
#include "platform/dialog.h"
#include "platform/app.h"
#include "platform/resources.h"
#include "platform/win32/window_impl.h"

// Turns a DialogTemplate into a native layout and creates the window, then offers the modal loop
// that vp runs for it. The WindowImpl made here links the two sides: its wnd points to the dialog
// and m_hWnd points back. A dialog that already has a window is refused, and push buttons are the
// one kind of control copied into the layout.
bool CDialog::CreateFromTemplate(const DialogTemplate& dialog, CWnd* owner, bool modal) {
    if (m_hWnd)
        return false;
    m_bModal = modal;
    native::DialogLayout layout;
    layout.style = dialog.style;
    layout.exStyle = dialog.exStyle;
    layout.cx = dialog.cx;
    layout.cy = dialog.cy;
    layout.caption = dialog.caption ? dialog.caption : u"";
    layout.font = dialog.font ? dialog.font : u"";
    layout.pointSize = dialog.pointSize;
    for (const DialogControlTemplate& control : dialog.controls) {
        if (control.kind == ControlKind::PushButton)
            layout.buttons.push_back(
                native::ButtonLayout{control.id, control.text ? control.text : u"", control.x,
                                     control.y, control.cx, control.cy, control.style});
    }
    auto* impl = new WindowImpl;
    impl->wnd = this;
    // Set before the native call, so code that runs during creation already finds the window
    // through the dialog.
    m_hWnd = impl;
    void* window = native::CreateDialogWindow(
        layout, owner && owner->m_hWnd ? owner->m_hWnd->native : nullptr, impl);
    if (!window) {
        // A window that was made and then refused its creation is gone already.
        if (m_hWnd == impl && !impl->native) {
            delete impl;
            m_hWnd = nullptr;
        }
        return false;
    }
    // The window may have been destroyed while it was being created, so m_hWnd is asked again.
    return m_hWnd != nullptr;
}

bool CDialog::CanRunModalLoop() {
    return !vp::IsQuitting();
}

void CDialog::RunModalLoop() {
    if (!IsWindowVisible())
        ShowWindow(SW_SHOWNORMAL);
    native::RaiseOwned(m_hWnd ? m_hWnd->native : nullptr);
    vp::RunModalLoop(this);
}

void CDialog::EndModalLoop() {
    vp::EndModalLoop(this);
}
