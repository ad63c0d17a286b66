// Our own page in place of a page that could not be had: the game servers cannot be
// reached, their certificate is not trusted, or the web process gave up. The page
// retries by itself with growing waits and when the network comes back, and its
// Retry button speaks only to us, through our script world.
#pragma once

#include "platform/gtk/signals.h"

#include <webkit2/webkit2.h>

#include <set>
#include <string>

namespace vp {

class LoadFailure {
public:
    // world: our script world, in which the page's Retry button posts to us.
    LoadFailure(WebKitWebView* view, const char* world);
    ~LoadFailure();
    LoadFailure(const LoadFailure&) = delete;
    LoadFailure& operator=(const LoadFailure&) = delete;

    // The view's load events, seen first: false for the events of our page and of the
    // failed load it stands for, which the program must not take for a page of its own.
    bool Passes(WebKitLoadEvent event);
    // load-failed and load-failed-with-tls-errors: true when our page is shown instead.
    bool OnLoadFailed(const char* uri, const GError* error);
    bool OnTlsErrors(const char* uri, GTlsCertificateFlags errors);
    // Refresh: while our page is shown, the failed address again, at once.
    bool RetryIfShown();
    // The web process gave up on uri: our page, which only the player retries.
    void ShowStoppedWorking(const char* uri);
    // The program turned the address away: our page, if shown, no longer tries it.
    void StopRetrying();
    // The load going on is our page.
    bool LoadingOwnPage() const { return m_alternateLoading; }
    // The top-level page's answer: true for a server error (5xx), which is to be turned
    // away so that our page stands for it, as for a server out of reach.
    bool IsServerError(WebKitURIResponse* response);

private:
    enum class Kind {
        Refused,
        NotFound,
        TimedOut,
        NetworkDown,
        Lost,
        Redirects,
        Certificate,
        ServerError
    };

    bool Show(Kind kind, const char* uri, const std::string& detail);
    bool Load(const char* kind, const char* uri);
    void Arm();
    void ScheduleRetry();
    void StopRetryTimer();
    void StopAnswerTimer();
    void Retry();
    void OnNavigation(WebKitURIRequest* request);
    void OnRetryClicked();
    void OnNetworkChanged(bool available);
    void OnAnswerTimeout();

    static gboolean NavigationDecided(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data);
    static gboolean RetryTimerFired(gpointer data);
    static gboolean AnswerTimerFired(gpointer data);
    static void NetworkChanged(GNetworkMonitor*, gboolean available, gpointer data);
    static void RetryMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data);

    WebKitWebView* m_view;
    WebKitUserContentManager* m_content;
    std::string m_world;
    Signals m_signals{this};

    // Where the load that is going on stands.
    bool m_alternateNext = false; // the next load to start is our page
    bool m_alternateLoading = false;
    bool m_failedLoadFinishing = false;
    bool m_timedOut = false;
    bool m_retrying = false;
    bool m_committed = false; // the platform's page is coming in
    int m_redirects = 0;
    std::string m_serverError; // "503 Service Unavailable" for a load turned away for it

    // Our page, while it is shown.
    bool m_shown = false;
    bool m_retriesByItself = false;
    std::string m_failedUri; // empty while the pages load
    std::string m_retryUri;
    int m_attempts = 0;
    gint64 m_retryAt = 0;
    guint m_retryTimer = 0;
    guint m_answerTimer = 0;

    // The last form sent, and the page that sent it: a form is not sent again by itself.
    std::string m_postedUri;
    std::string m_postedFrom;

    // Failures since the last page that loaded: their kinds told on standard error, and
    // how many loads failed in a row.
    std::set<Kind> m_told;
    int m_failures = 0;
};

} // namespace vp
