// What a game's page may ask of the player: to show notifications, to use the
// microphone or the camera, to read the clipboard. The player answers in a small
// prompt over the page, once per host and kind; the program keeps the answer.
#pragma once

#include "platform/gtk/signals.h"

#include <webkit2/webkit2.h>

#include <deque>
#include <string>
#include <vector>

namespace vp::browser {

class Permissions {
public:
    explicit Permissions(WebKitWebView* view);
    ~Permissions();
    Permissions(const Permissions&) = delete;
    Permissions& operator=(const Permissions&) = delete;

    // Answers the request from the player's earlier answer, or asks; false for the
    // kinds the player is never asked about.
    bool Decide(WebKitPermissionRequest* request);
    // navigator.permissions.query of those kinds: the player's answer, or "prompt".
    bool Query(WebKitPermissionStateQuery* query);

    void Answer(bool allow);
    bool OnViewKey(GdkEventKey* key);
    bool OnPromptKey(GdkEventKey* key);
    void OnCommitted();
    void OnViewGone();

private:
    // One question to the player, and every request of the page's it answers.
    struct Ask {
        std::string host;
        std::vector<std::string> kinds;
        std::vector<WebKitPermissionRequest*> requests;
    };
    void ShowFirst();
    void Hide();
    bool PromptHasKeyboard() const;

    WebKitWebView* m_view;
    GtkWidget* m_prompt = nullptr;
    GtkWidget* m_label = nullptr;
    GtkWidget* m_allow = nullptr;
    GtkWidget* m_deny = nullptr;
    std::deque<Ask> m_asks;
    guint m_snooper = 0;
    Signals m_signals{this};
};

} // namespace vp::browser
