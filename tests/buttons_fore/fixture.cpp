#include "buttons_fore/fixture.h"

#include "platform/resources.h"

namespace vptest {
namespace {

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The launcher's fore window without its browser; the buttons' template sizes differ
// from their strips' frames, so a strip that did not load shows in the size.
constexpr DialogControlTemplate kForeControls[] = {
    {IDC_BTN_CLOSE, ControlKind::PushButton, u"Close", nullptr, 753, 68, 41, 29, kControl},
    {IDC_BTN_MINIMIZE, ControlKind::PushButton, u"Minimize", nullptr, 458, 67, 39, 27, kControl},
};

constexpr DialogTemplate kTemplates[] = {
    {kFixtureForeTemplate, 801, 508, u"",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS, WS_EX_LAYERED,
     u"MS Shell Dlg", 8, kForeControls},
};

struct Registration {
    Registration() { RegisterDialogTemplates(kTemplates); }
} g_registration;

} // namespace

FixtureFore::FixtureFore(CWnd* parent, FixtureOptions options)
    : CForeDialogBase(kFixtureForeTemplate, parent), m_options(options) {
    m_crKey = RGB(0, 255, 0);
}

BEGIN_MESSAGE_MAP(FixtureFore, CForeDialogBase)
ON_BN_CLICKED(IDC_BTN_MINIMIZE, OnMinimizeClicked)
ON_BN_CLICKED(IDC_BTN_CLOSE, OnCloseClicked)
END_MESSAGE_MAP()

void FixtureFore::DoDataExchange(CDataExchange* exchange) {
    CForeDialogBase::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_BTN_MINIMIZE, m_minimize);
    DDX_Control(exchange, IDC_BTN_CLOSE, m_close);
}

// As the launcher does it: strips first, then each button moved at the size it has.
BOOL FixtureFore::OnInitDialog() {
    CForeDialogBase::OnInitDialog();
    m_minimize.SetPngImage(m_options.minimizeStrip);
    m_close.SetPngImage(m_options.closeStrip);
    CRect minimize, close;
    m_minimize.GetClientRect(&minimize);
    m_close.GetClientRect(&close);
    m_minimize.MoveWindow(kMinimizeX, kMinimizeY, minimize.Width(), minimize.Height(), TRUE);
    m_close.MoveWindow(kCloseX, kCloseY, close.Width(), close.Height(), TRUE);
    return TRUE;
}

void FixtureFore::OnOK() {
    ++oks;
    CForeDialogBase::OnOK();
}

void FixtureFore::OnCancel() {
    ++cancels;
    CForeDialogBase::OnCancel();
}

BEGIN_MESSAGE_MAP(FixtureBack, CBackDialogBase)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

} // namespace vptest
