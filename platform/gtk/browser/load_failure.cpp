/*
 * Puts a page of our own in place of a main page that failed to load, and retries the address with
 * growing waits until a page arrives. A failure is sorted into a kind, our page is loaded for it
 * and a retry timer is set; once our page has finished, its script gets the seconds left. Since
 * our page runs through the same load events as the platform's, flags set before each step tell
 * the two apart. A platform page that commits ends the retrying, and one that finishes also resets
 * the counts.
 */
#include "platform/gtk/browser/load_failure.h"

#include <algorithm>
#include <cstdio>

namespace vp {
namespace {

constexpr const char* kPage = "/res/pages/load_failed.html";
constexpr const char* kPageScript = "/res/pages/load_failed.js";
constexpr const char* kRetryHandler = "veilpaneRetry";
// WebKit waits for an answer as long as the connection stays open.
constexpr guint kAnswerSeconds = 30;
constexpr int kLongestWaitSeconds = 60;
// WebKit gives up after 20 redirections.
constexpr int kRedirectLimit = 20;

// Returns a copy, since the bytes are released here. A missing resource gives an empty string,
// which callers take as "no page" or "no script".
std::string ResourceText(const char* path) {
    GBytes* bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return {};
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

// The search goes on behind the inserted value, so a value that contains the marker is not
// replaced again and the loop ends.
void ReplaceAll(std::string& text, const std::string& marker, const std::string& value) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

bool NetworkAvailable() {
    return g_network_monitor_get_network_available(g_network_monitor_get_default());
}

// Joins the words for all flags that are set: UNKNOWN_CA with EXPIRED gives "issued by an
// authority nobody trusts, expired". Flags outside the table give "invalid".
std::string CertificateProblems(GTlsCertificateFlags errors) {
    static const std::pair<GTlsCertificateFlags, const char*> kProblems[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "issued by an authority nobody trusts"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "made out for another name"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "expired"},
        {G_TLS_CERTIFICATE_REVOKED, "revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "insecure"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "invalid"},
    };
    std::string out;
    for (const auto& [flag, words] : kProblems) {
        if (errors & flag)
            out += (out.empty() ? "" : ", ") + std::string(words);
    }
    return out.empty() ? "invalid" : out;
}

// Indexed by int(kind), as is the table in Reason: both must keep the order of the Kind enum and
// gain an entry with each new kind. These words fill the page's @KIND@ marker.
const char* PageKind(int kind) {
    static const char* const kNames[] = {"refused", "not-found", "timed-out",   "network-down",
                                         "lost",    "redirects", "certificate", "server-error"};
    return kNames[kind];
}

const char* Reason(int kind) {
    static const char* const kReasons[] = {
        "the server refused the connection",       "the server's name could not be found",
        "the server did not answer in time",       "this computer is not connected to a network",
        "the connection to the server broke off",  "the server redirected the page too many times",
        "the server's certificate is not trusted", "the server answered with an error",
    };
    return kReasons[kind];
}

} // namespace

LoadFailure::LoadFailure(WebKitWebView* view, const char* world)
    : m_view(view), m_content(webkit_web_view_get_user_content_manager(view)), m_world(world) {
    // Registered in the same world that Arm runs its script in; a handler is visible only in the
    // world it was registered for.
    webkit_user_content_manager_register_script_message_handler_in_world(m_content, kRetryHandler,
                                                                         world);
    // The part after the colons must spell the same name as kRetryHandler, or the button's message
    // does not arrive.
    m_signals.Connect(m_content, "script-message-received::veilpaneRetry",
                      G_CALLBACK(RetryMessage));
    m_signals.Connect(g_network_monitor_get_default(), "network-changed",
                      G_CALLBACK(NetworkChanged));
    m_signals.Connect(view, "decide-policy", G_CALLBACK(NavigationDecided));
}

// Both timers carry a bare pointer to this object and would fire into freed memory if they
// outlived it.
LoadFailure::~LoadFailure() {
    StopRetryTimer();
    StopAnswerTimer();
}

// Follows the view's load events and tells whether one belongs to the platform's own load: false
// for the events of our failure page and for the end of the load that it replaces.
bool LoadFailure::Passes(WebKitLoadEvent event) {
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        m_redirects = 0;
        m_timedOut = m_committed = false;
        m_serverError.clear();
        // Load announced our page through m_alternateNext; the mark moves to the load that starts
        // now, so the load after it counts as the platform's again.
        m_alternateLoading = m_alternateNext;
        m_alternateNext = false;
        if (m_alternateLoading)
            return false;
        // A load can start while an earlier one still waits for its answer, so the old timer goes
        // first and the 30 seconds count from this start. Our own page gets no timer.
        StopAnswerTimer();
        m_answerTimer = g_timeout_add_seconds(kAnswerSeconds, AnswerTimerFired, this);
        return true;
    case WEBKIT_LOAD_REDIRECTED:
        ++m_redirects;
        return !m_alternateLoading;
    case WEBKIT_LOAD_COMMITTED:
        if (m_alternateLoading) {
            m_shown = true;
            return false;
        }
        // The platform answered with a page of its own. It may yet break off: the waits
        // start over only once it has loaded.
        StopAnswerTimer();
        StopRetryTimer();
        m_shown = m_retriesByItself = m_retrying = false;
        m_committed = true;
        m_failedUri.clear();
        m_retryUri.clear();
        return true;
    case WEBKIT_LOAD_FINISHED:
        // The failed load still reports its end after Show has put our page in its place. That end
        // is swallowed once, so it is not taken for the end of a page.
        if (m_failedLoadFinishing) {
            m_failedLoadFinishing = false;
            return false;
        }
        if (m_alternateLoading) {
            m_alternateLoading = false;
            // Only now is the page there for the script to act on.
            Arm();
            return false;
        }
        StopAnswerTimer();
        // Only a load that committed and then finished without a failure clears the counts; Show
        // resets m_committed, so a page that broke off halfway keeps the longer waits.
        if (m_committed) {
            m_committed = false;
            m_attempts = m_failures = 0;
            m_told.clear();
        }
        // A try that ended without a page, ours or the platform's: the next one is due.
        m_retrying = false;
        // This catches a retry that was cancelled, for which OnLoadFailed shows nothing. With a
        // timer already running, or our page about to load, the next try is already arranged.
        if (m_retriesByItself && !m_retryTimer && !m_alternateNext)
            ScheduleRetry();
        return true;
    }
    return true;
}

// Sorts the error into a kind and shows our page for it. True means handled; false leaves the
// error to WebKit's own page. The order of the tests matters, and a domain that none of them names
// stays Lost.
bool LoadFailure::OnLoadFailed(const char* uri, const GError* error) {
    Kind kind = Kind::Lost;
    GQuark domain = error->domain;
    // A response noted by IsServerError ends as a policy error, which further down would be left
    // to WebKit; the kept status tells it apart.
    if (!m_serverError.empty() && domain == WEBKIT_POLICY_ERROR) {
        std::string status = std::move(m_serverError);
        // A moved-from string has no promised content, so it is emptied explicitly.
        m_serverError.clear();
        return Show(Kind::ServerError, uri, "it answered " + status);
    }
    // Must come before the test for cancelled loads: OnAnswerTimeout stops the load itself, and
    // that stop is reported as a cancellation.
    if (m_timedOut) {
        kind = Kind::TimedOut;
    } else if ((domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
               g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // Another load took its place (a retry, or the player going somewhere else): no
        // page for it, not even WebKit's, which would stop the load that replaced it.
        return true;
    } else if (m_redirects >= kRedirectLimit) {
        kind = Kind::Redirects;
    } else if (domain == G_RESOLVER_ERROR) {
        // A failed name lookup blames the server's name only while the computer has a network.
        kind = NetworkAvailable() ? Kind::NotFound : Kind::NetworkDown;
    } else if (domain == G_TLS_ERROR) {
        kind = Kind::Certificate;
    } else if (domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            kind = Kind::Refused;
            break;
        case G_IO_ERROR_HOST_NOT_FOUND:
            kind = Kind::NotFound;
            break;
        case G_IO_ERROR_TIMED_OUT:
            kind = Kind::TimedOut;
            break;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
            kind = Kind::NetworkDown;
            break;
        default:
            kind = Kind::Lost;
        }
    } else if (domain == WEBKIT_NETWORK_ERROR) {
        // An address WebKit cannot fetch is not the network's fault.
        if (error->code != WEBKIT_NETWORK_ERROR_FAILED &&
            error->code != WEBKIT_NETWORK_ERROR_TRANSPORT)
            return false;
    } else if (domain == WEBKIT_POLICY_ERROR || domain == WEBKIT_PLUGIN_ERROR ||
               domain == WEBKIT_DOWNLOAD_ERROR) {
        return false;
    }
    std::string detail = m_timedOut ? "no answer within " + std::to_string(kAnswerSeconds) + " s"
                                    : std::string(error->message);
    return Show(kind, uri, detail);
}

bool LoadFailure::OnTlsErrors(const char* uri, GTlsCertificateFlags errors) {
    return Show(Kind::Certificate, uri, CertificateProblems(errors));
}

bool LoadFailure::RetryIfShown() {
    if (m_failedUri.empty())
        return false;
    Retry();
    return true;
}

void LoadFailure::ShowStoppedWorking(const char* uri) {
    StopRetryTimer();
    m_retriesByItself = m_retrying = false;
    m_failedUri = m_retryUri = uri && *uri ? uri : "about:blank";
    Load("stopped", m_failedUri.c_str());
}

// Notes a status from 500 to 599 for OnLoadFailed, for example "503 Service Unavailable". Other
// statuses, 404 among them, return false and leave nothing behind.
bool LoadFailure::IsServerError(WebKitURIResponse* response) {
    guint status = webkit_uri_response_get_status_code(response);
    if (status < 500 || status > 599)
        return false;
    m_serverError = std::to_string(status) + " " + soup_status_get_phrase(status);
    return true;
}

// Without m_retryUri, Retry does nothing, so neither the timer nor the button loads the address
// again.
void LoadFailure::StopRetrying() {
    StopRetryTimer();
    m_retriesByItself = m_retrying = false;
    m_retryUri.clear();
}

// Loads our page for the failure, reports it on stderr and sets the next try. False when there is
// no address or the page's resource is missing; no retry is set then.
bool LoadFailure::Show(Kind kind, const char* uri, const std::string& detail) {
    StopAnswerTimer();
    m_timedOut = m_retrying = m_committed = false;
    std::string address = uri && *uri ? uri : m_failedUri;
    // Set before Load, so that it already holds when the failed load reports its end; taken back
    // if our page could not be loaded.
    m_failedLoadFinishing = true;
    if (address.empty() || !Load(PageKind(int(kind)), address.c_str())) {
        m_failedLoadFinishing = false;
        return false;
    }
    ++m_failures;
    const char* advice = kind == Kind::Certificate
                             ? "Check this computer's date and time and the network it is on"
                         : kind == Kind::ServerError ? "The servers may be down for maintenance"
                                                     : "Check the network connection";
    // The first failure of each kind gets the full message; m_told is emptied once a platform page
    // has finished.
    if (m_told.insert(kind).second) {
        std::fprintf(stderr,
                     "veilpane: cannot load %s: %s (%s). %s; the page tries again by itself, "
                     "and its Retry button at once.\n",
                     address.c_str(), Reason(int(kind)), detail.c_str(), advice);
    } else if ((m_failures & (m_failures - 1)) == 0) {
        // A failure that goes on is told again at 2, 4, 8... tries, not at every one.
        std::fprintf(stderr,
                     "veilpane: %s failed again (%d times in a row; last: %s, %s). %s; the "
                     "page keeps trying by itself.\n",
                     address.c_str(), m_failures, Reason(int(kind)), detail.c_str(), advice);
    }
    m_failedUri = address;
    // A sign-in that could not be sent is sent again by the player, from its page.
    bool posted = address == m_postedUri && g_str_has_prefix(m_postedFrom.c_str(), "http");
    m_retryUri = posted ? m_postedFrom : address;
    m_retriesByItself = true;
    // Sets m_retryAt, which Arm reads when our page has finished loading.
    ScheduleRetry();
    return true;
}

bool LoadFailure::Load(const char* kind, const char* uri) {
    std::string page = ResourceText(kPage);
    if (page.empty())
        return false;
    // Addresses can be very long; the page shows the start of one.
    std::string address = uri;
    if (address.size() > 400)
        address = address.substr(0, 400) + "…";
    ReplaceAll(page, "@KIND@", kind);
    // The address goes into markup, so its special characters are escaped, after the cut above so
    // that no entity is cut in two. It is filled in last: a "@KIND@" within an address stays as it
    // is.
    char* escaped = g_markup_escape_text(address.c_str(), gssize(address.size()));
    ReplaceAll(page, "@ADDRESS@", escaped);
    g_free(escaped);
    // Must be set before the call below, because the start event of that load reads it. The uncut
    // address goes along as the page's own, so the view keeps showing the address that failed.
    m_alternateNext = true;
    webkit_web_view_load_alternate_html(m_view, page.c_str(), uri, nullptr);
    return true;
}

// Once our page is in: its Retry button, and how long until it tries by itself.
void LoadFailure::Arm() {
    std::string script = ResourceText(kPageScript);
    if (script.empty())
        return;
    gint64 left = m_retriesByItself ? m_retryAt - g_get_monotonic_time() : 0;
    // Rounds up to whole seconds: 1,500,000 µs left gives 2. A try that is already due gives 1,
    // because 0 tells the script that the page does not retry by itself.
    int seconds = m_retriesByItself ? int(std::max<gint64>(1, (left + 999999) / 1000000)) : 0;
    // The resource must be a function expression; it is called with the argument from the
    // dictionary below.
    script = "(" + script + ")(seconds);";
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "seconds", "i", gint32(seconds));
    webkit_web_view_call_async_javascript_function(m_view, script.c_str(), -1,
                                                   g_variant_dict_end(&arguments), m_world.c_str(),
                                                   nullptr, nullptr, nullptr, nullptr);
}

void LoadFailure::ScheduleRetry() {
    StopRetryTimer();
    // Waits 2, 4, 8, 16 and 32 seconds, then 60: from the sixth try on, 2 << 5 is 64 and is cut to
    // the limit. Capping the shift at 5 keeps it from overflowing however long the failure lasts.
    int seconds = std::min(kLongestWaitSeconds, 2 << std::min(m_attempts, 5));
    ++m_attempts;
    m_retryAt = g_get_monotonic_time() + gint64(seconds) * G_USEC_PER_SEC;
    m_retryTimer = g_timeout_add_seconds(guint(seconds), RetryTimerFired, this);
}

void LoadFailure::StopRetryTimer() {
    if (m_retryTimer)
        g_source_remove(m_retryTimer);
    m_retryTimer = 0;
}

void LoadFailure::StopAnswerTimer() {
    if (m_answerTimer)
        g_source_remove(m_answerTimer);
    m_answerTimer = 0;
}

void LoadFailure::Retry() {
    StopRetryTimer();
    if (m_retryUri.empty())
        return;
    m_retrying = true;
    // The same address again replaces our page in the history instead of adding to it.
    std::string uri = m_retryUri;
    // The local copy keeps the text valid should a handler change m_retryUri during the call.
    webkit_web_view_load_uri(m_view, uri.c_str());
}

// Remembers where a form was sent and from which page, for Show to compare with the failed
// address. A GET, a HEAD or a request without a method clears both.
void LoadFailure::OnNavigation(WebKitURIRequest* request) {
    const char* method = webkit_uri_request_get_http_method(request);
    bool posts = method && g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0;
    const char* from = webkit_web_view_get_uri(m_view);
    m_postedUri = posts ? webkit_uri_request_get_uri(request) : "";
    m_postedFrom = posts && from ? from : "";
}

// Counts only while our page is the one shown; m_shown falls when a platform page commits.
void LoadFailure::OnRetryClicked() {
    if (m_shown)
        RetryIfShown();
}

void LoadFailure::OnNetworkChanged(bool available) {
    // A retry already under way is left alone, since a second load would cancel it.
    if (!available || !m_retriesByItself || m_retrying)
        return;
    // The earlier failures may have been the network's, so the waits begin again at 2 seconds.
    m_attempts = 0;
    Retry();
}

void LoadFailure::OnAnswerTimeout() {
    // The source ends with this call, so its id is dropped and StopAnswerTimer will not remove it
    // again. m_timedOut is set before the stop, because OnLoadFailed reads it when the stop is
    // reported.
    m_answerTimer = 0;
    m_timedOut = true;
    webkit_web_view_stop_loading(m_view);
}

gboolean LoadFailure::NavigationDecided(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        static_cast<LoadFailure*>(data)->OnNavigation(webkit_navigation_action_get_request(
            webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision))));
    // FALSE leaves the decision to the other handlers: this one only watches.
    return FALSE;
}

gboolean LoadFailure::RetryTimerFired(gpointer data) {
    auto* self = static_cast<LoadFailure*>(data);
    // The source ends with this call; with its id dropped first, StopRetryTimer within Retry has
    // nothing to remove.
    self->m_retryTimer = 0;
    self->Retry();
    return G_SOURCE_REMOVE;
}

gboolean LoadFailure::AnswerTimerFired(gpointer data) {
    static_cast<LoadFailure*>(data)->OnAnswerTimeout();
    return G_SOURCE_REMOVE;
}

void LoadFailure::NetworkChanged(GNetworkMonitor*, gboolean available, gpointer data) {
    static_cast<LoadFailure*>(data)->OnNetworkChanged(available);
}

void LoadFailure::RetryMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    static_cast<LoadFailure*>(data)->OnRetryClicked();
}

} // namespace vp
