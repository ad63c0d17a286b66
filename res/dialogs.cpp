// The dialog templates, in dialog units; sizes and positions marked below are
// replaced when the windows start.
#include "platform/resources.h"
#include "res/resource.h"

namespace {

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

constexpr DialogControlTemplate kForeControls[] = {
    {IDC_BTN_CLOSE, ControlKind::PushButton, u"Close", nullptr, 753, 68, 41, 29, kControl},
    {IDC_EXPLORER_LOGIN, ControlKind::ActiveX, nullptr, CLSID_WebBrowser, 7, 75, 520, 289,
     kControl},
    {IDC_BTN_MINIMIZE, ControlKind::PushButton, u"Minimize", nullptr, 458, 67, 39, 27, kControl},
};

constexpr DialogControlTemplate kGameControls[] = {
    {IDC_EXPLORER_GAME, ControlKind::ActiveX, nullptr, CLSID_WebBrowser, 0, 0, 310, 176, kControl},
};

constexpr DialogTemplate kTemplates[] = {
    // The launcher's back window: its size and caption come from the skin and the title.
    {IDD_BACK,
     694,
     411,
     u"Veilpane",
     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
     0,
     u"MS Shell Dlg",
     8,
     {}},
    // The launcher's fore window: the controls are placed in skin pixels at start.
    {IDD_FORE, 801, 508, u"",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS, WS_EX_LAYERED,
     u"MS Shell Dlg", 8, kForeControls},
    {IDD_GAME, 317, 183, u"Dialog",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
         DS_SETFONT | DS_FIXEDSYS,
     0, u"MS Shell Dlg", 8, kGameControls},
};

struct Registration {
    Registration() { RegisterDialogTemplates(kTemplates); }
} g_registration;

} // namespace
