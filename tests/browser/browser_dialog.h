// A dialog of the tests' own hosting the two browser controls the program uses, the
// login browser (1028) and the game browser (1032), each bound to a wrapper that
// records the events it raises and where in the event tables they ran.
#pragma once

#include "controls/explorer.h"
#include "platform/dialog.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr UINT IDD_BROWSER_TEST = 9201;
constexpr const char* kBrowserTestTitle = "Browser test";

constexpr DISPID kBeforeNavigate2 = 250;
constexpr DISPID kNavigateComplete2 = 252;
constexpr DISPID kDocumentComplete = 259;

struct BrowserEvent {
    UINT control = 0;
    DISPID dispid = 0;
    std::string url;
    // True when the wrapper's table took the event; false when it reached the dialog's.
    bool inWrapper = false;
    // The wrapper's own handler ran to its end (it runs the hand-off, which may block).
    bool handled = false;
};

std::string ToString(const BrowserEvent& event);

// Written on the GLib main thread, read by a test's driving thread.
class EventLog {
public:
    // Returns the event's index, for MarkHandled.
    size_t Add(BrowserEvent event);
    void MarkHandled(size_t index);
    std::vector<BrowserEvent> Events() const;
    int Count(const std::function<bool(const BrowserEvent&)>& match) const;
    std::string Describe() const;
    // Called for each new event and each handled mark, on the main thread.
    std::function<void(const BrowserEvent&)> m_onChange;

private:
    mutable std::mutex m_mutex;
    std::vector<BrowserEvent> m_events;
};

// The browser wrapper with the events of 1028 recorded before CExplorer's own handlers
// run. It adds no entries for 1032, so such events go where CExplorer's table sends them.
class CRecordingExplorer : public CExplorer {
public:
    EventLog* m_log = nullptr;
    // A navigation to this address is cancelled in BeforeNavigate2.
    std::string m_cancelUrl;

protected:
    void RecordBeforeNavigate2(LPDISPATCH disp, VARIANT* url, VARIANT* flags,
                               VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers,
                               BOOL* cancel);
    void RecordNavigateComplete2(LPDISPATCH disp, VARIANT* url);
    void RecordDocumentComplete(LPDISPATCH disp, VARIANT* url);

    DECLARE_EVENTSINK_MAP()
};

class CBrowserTestDialog : public CDialog {
public:
    // Where OnInitDialog puts the two browsers, in the dialog's client pixels.
    static constexpr RECT kLoginRect{20, 20, 560, 380};
    static constexpr RECT kGameRect{600, 20, 1140, 380};

    CBrowserTestDialog();
    ~CBrowserTestDialog() override;

    EventLog m_log;
    CRecordingExplorer m_login;
    CRecordingExplorer m_game;
    // Runs at the end of OnInitDialog, with both browsers placed.
    std::function<void(CBrowserTestDialog&)> m_onInit;

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;
    // Enter and Escape typed into a page stay with the page, as in the launcher.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Events that no wrapper entry took reach the dialog's table, one entry per control.
    void LoginBeforeNavigate2(LPDISPATCH, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                              BOOL*);
    void LoginNavigateComplete2(LPDISPATCH, VARIANT* url);
    void LoginDocumentComplete(LPDISPATCH, VARIANT* url);
    void GameBeforeNavigate2(LPDISPATCH, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                             BOOL*);
    void GameNavigateComplete2(LPDISPATCH, VARIANT* url);
    void GameDocumentComplete(LPDISPATCH, VARIANT* url);

    DECLARE_EVENTSINK_MAP()
};

std::string Utf8(const char16_t* text);
std::u16string Utf16(const std::string& text);
