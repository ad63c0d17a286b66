#include "browser/browser_dialog.h"

#include "platform/resources.h"
#include "res/resource.h"

#include <sstream>

namespace {

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Placed in pixels by OnInitDialog; the template only has to hold them.
constexpr DialogControlTemplate kControls[] = {
    {IDC_EXPLORER_LOGIN, ControlKind::ActiveX, nullptr, CLSID_WebBrowser, 0, 0, 100, 100, kControl},
    {IDC_EXPLORER_GAME, ControlKind::ActiveX, nullptr, CLSID_WebBrowser, 120, 0, 100, 100,
     kControl},
};

// 1200 x 600 pixels.
constexpr DialogTemplate kTemplates[] = {
    {IDD_BROWSER_TEST, 800, 369, u"Browser test",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, 0, u"MS Shell Dlg", 8,
     kControls},
};

struct Registration {
    Registration() { RegisterDialogTemplates(kTemplates); }
} g_registration;

std::string UrlOf(const VARIANT* url) {
    return url && url->vt == VT_BSTR && url->bstrVal ? Utf8(url->bstrVal) : std::string();
}

void Place(CExplorer& browser, const RECT& r) {
    browser.put_Left(r.left);
    browser.put_Top(r.top);
    browser.put_Width(r.right - r.left);
    browser.put_Height(r.bottom - r.top);
}

} // namespace

std::string Utf8(const char16_t* text) {
    return CString(text).ToUtf8();
}
std::u16string Utf16(const std::string& text) {
    return std::u16string(static_cast<const char16_t*>(CString::FromUtf8(text)));
}

std::string ToString(const BrowserEvent& e) {
    std::ostringstream out;
    out << e.control << " " << e.dispid << " " << (e.inWrapper ? "wrapper" : "dialog") << " "
        << (e.handled ? "handled" : "-") << " " << e.url;
    return out.str();
}

size_t EventLog::Add(BrowserEvent event) {
    size_t index;
    {
        std::lock_guard lock(m_mutex);
        index = m_events.size();
        m_events.push_back(event);
    }
    if (m_onChange)
        m_onChange(event);
    return index;
}

void EventLog::MarkHandled(size_t index) {
    BrowserEvent event;
    {
        std::lock_guard lock(m_mutex);
        m_events.at(index).handled = true;
        event = m_events[index];
    }
    if (m_onChange)
        m_onChange(event);
}

std::vector<BrowserEvent> EventLog::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

int EventLog::Count(const std::function<bool(const BrowserEvent&)>& match) const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const BrowserEvent& e : m_events)
        count += match(e) ? 1 : 0;
    return count;
}

std::string EventLog::Describe() const {
    std::string text;
    for (const BrowserEvent& e : Events())
        text += "  " + ToString(e) + "\n";
    return text.empty() ? "  (no events)\n" : text;
}

BEGIN_EVENTSINK_MAP(CRecordingExplorer, CExplorer)
ON_EVENT(CRecordingExplorer, IDC_EXPLORER_LOGIN, 250, RecordBeforeNavigate2)
ON_EVENT(CRecordingExplorer, IDC_EXPLORER_LOGIN, 252, RecordNavigateComplete2)
ON_EVENT(CRecordingExplorer, IDC_EXPLORER_LOGIN, 259, RecordDocumentComplete)
END_EVENTSINK_MAP()

void CRecordingExplorer::RecordBeforeNavigate2(LPDISPATCH disp, VARIANT* url, VARIANT* flags,
                                               VARIANT* targetFrameName, VARIANT* postData,
                                               VARIANT* headers, BOOL* cancel) {
    size_t at = m_log->Add({UINT(GetDlgCtrlID()), kBeforeNavigate2, UrlOf(url), true, false});
    OnBeforeNavigate2(disp, url, flags, targetFrameName, postData, headers, cancel);
    if (!m_cancelUrl.empty() && UrlOf(url) == m_cancelUrl)
        *cancel = TRUE;
    m_log->MarkHandled(at);
}

void CRecordingExplorer::RecordNavigateComplete2(LPDISPATCH disp, VARIANT* url) {
    size_t at = m_log->Add({UINT(GetDlgCtrlID()), kNavigateComplete2, UrlOf(url), true, false});
    OnNavigateComplete2(disp, url);
    m_log->MarkHandled(at);
}

void CRecordingExplorer::RecordDocumentComplete(LPDISPATCH disp, VARIANT* url) {
    size_t at = m_log->Add({UINT(GetDlgCtrlID()), kDocumentComplete, UrlOf(url), true, false});
    OnDocumentComplete(disp, url);
    m_log->MarkHandled(at);
}

CBrowserTestDialog::CBrowserTestDialog() : CDialog(IDD_BROWSER_TEST, nullptr) {
    m_login.m_log = &m_log;
    m_game.m_log = &m_log;
}

CBrowserTestDialog::~CBrowserTestDialog() {
    if (m_hWnd)
        DestroyWindow();
}

void CBrowserTestDialog::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_EXPLORER_LOGIN, m_login);
    DDX_Control(exchange, IDC_EXPLORER_GAME, m_game);
}

BOOL CBrowserTestDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    Place(m_login, kLoginRect);
    Place(m_game, kGameRect);
    if (m_onInit)
        m_onInit(*this);
    return TRUE;
}

BOOL CBrowserTestDialog::PreTranslateMessage(MSG* msg) {
    if (GetFocus() != this && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    return CDialog::PreTranslateMessage(msg);
}

BEGIN_EVENTSINK_MAP(CBrowserTestDialog, CDialog)
ON_EVENT(CBrowserTestDialog, IDC_EXPLORER_LOGIN, 250, LoginBeforeNavigate2)
ON_EVENT(CBrowserTestDialog, IDC_EXPLORER_LOGIN, 252, LoginNavigateComplete2)
ON_EVENT(CBrowserTestDialog, IDC_EXPLORER_LOGIN, 259, LoginDocumentComplete)
ON_EVENT(CBrowserTestDialog, IDC_EXPLORER_GAME, 250, GameBeforeNavigate2)
ON_EVENT(CBrowserTestDialog, IDC_EXPLORER_GAME, 252, GameNavigateComplete2)
ON_EVENT(CBrowserTestDialog, IDC_EXPLORER_GAME, 259, GameDocumentComplete)
END_EVENTSINK_MAP()

void CBrowserTestDialog::LoginBeforeNavigate2(LPDISPATCH, VARIANT* url, VARIANT*, VARIANT*,
                                              VARIANT*, VARIANT*, BOOL*) {
    m_log.Add({IDC_EXPLORER_LOGIN, kBeforeNavigate2, UrlOf(url), false, false});
}
void CBrowserTestDialog::LoginNavigateComplete2(LPDISPATCH, VARIANT* url) {
    m_log.Add({IDC_EXPLORER_LOGIN, kNavigateComplete2, UrlOf(url), false, false});
}
void CBrowserTestDialog::LoginDocumentComplete(LPDISPATCH, VARIANT* url) {
    m_log.Add({IDC_EXPLORER_LOGIN, kDocumentComplete, UrlOf(url), false, false});
}
void CBrowserTestDialog::GameBeforeNavigate2(LPDISPATCH, VARIANT* url, VARIANT*, VARIANT*, VARIANT*,
                                             VARIANT*, BOOL*) {
    m_log.Add({IDC_EXPLORER_GAME, kBeforeNavigate2, UrlOf(url), false, false});
}
void CBrowserTestDialog::GameNavigateComplete2(LPDISPATCH, VARIANT* url) {
    m_log.Add({IDC_EXPLORER_GAME, kNavigateComplete2, UrlOf(url), false, false});
}
void CBrowserTestDialog::GameDocumentComplete(LPDISPATCH, VARIANT* url) {
    m_log.Add({IDC_EXPLORER_GAME, kDocumentComplete, UrlOf(url), false, false});
}
