/*
 * Starts a demo server as a child process, learns its port from what it prints, and talks HTTP to
 * it through libsoup. Each request ends in HttpClient::Send, whether it comes through HttpRequest,
 * through a DemoPlatform method or through the readers of /reports and /stats. Send reports
 * failure as status 0 instead of throwing, and the readers turn that into an empty array or no
 * value. Only a server that never prints its address makes the DemoPlatform constructor throw its
 * start error.
 */
#include "support/demo_platform.h"
#include "support/wait.h"

#include <libsoup/soup.h>

#include <regex>
#include <stdexcept>

namespace vptest {

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = g_ascii_tolower(c);
    return text;
}

} // namespace

std::string HttpResponse::Header(const std::string& name) const {
    // Send stores the names in lower case, so the name asked for has to be lowered too:
    // "Content-Type" finds "content-type".
    auto it = headers.find(Lower(name));
    return it == headers.end() ? "" : it->second;
}

HttpClient::HttpClient(int port, std::chrono::seconds timeout)
    : m_port(port), m_session(soup_session_new_with_options("timeout", guint(timeout.count()),
                                                            "user-agent", "vptest", nullptr)) {
    // Loopback only: a proxy named in the environment must not be asked.
    soup_session_set_proxy_resolver(m_session, nullptr);
}

HttpClient::~HttpClient() {
    g_object_unref(m_session);
}

HttpResponse HttpClient::Send(const HttpMessage& message) const {
    std::string url = "http://127.0.0.1:" + std::to_string(m_port) + message.path;
    SoupMessage* msg = soup_message_new(message.method.c_str(), url.c_str());
    // A URL that cannot be parsed gives no message; the caller sees status 0, as for a server that
    // did not answer.
    if (!msg)
        return {};
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    if (message.method != "GET" && message.method != "HEAD") {
        if (message.chunked) {
            GInputStream* body = g_memory_input_stream_new_from_data(
                g_memdup2(message.body.data(), message.body.size()), gssize(message.body.size()),
                g_free);
            // A length of -1 means unknown, which makes libsoup send the body in chunks. The
            // stream owns its copy of the data and frees it with g_free.
            soup_message_set_request_body(msg, message.contentType.c_str(), body, -1);
            g_object_unref(body);
        } else {
            GBytes* body = g_bytes_new(message.body.data(), message.body.size());
            soup_message_set_request_body_from_bytes(msg, message.contentType.c_str(), body);
            g_bytes_unref(body);
        }
    }
    SoupMessageHeaders* request = soup_message_get_request_headers(msg);
    // Set after the body, so a Content-Type given here replaces the one set with it. Of two
    // entries with the same name the last wins.
    for (const auto& [name, value] : message.headers)
        soup_message_headers_replace(request, name.c_str(), value.c_str());

    HttpResponse response;
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(m_session, msg, nullptr, &error);
    if (body) {
        response.status = int(soup_message_get_status(msg));
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        // An empty body may come with a null data pointer, which must not reach assign.
        response.body.assign(data ? data : "", size);
        g_bytes_unref(body);
        soup_message_headers_foreach(
            soup_message_get_response_headers(msg),
            [](const char* name, const char* value, gpointer headers) {
                auto& all = *static_cast<std::map<std::string, std::string>*>(headers);
                std::string& joined = all[Lower(name)];
                // Called once for each header line: values "a" and "b" under one name become "a,
                // b".
                joined += (joined.empty() ? "" : ", ") + std::string(value);
            },
            &response.headers);
    } else {
        g_error_free(error);
    }
    g_object_unref(msg);
    return response;
}

HttpResponse HttpClient::Get(const std::string& path) const {
    HttpMessage message;
    message.path = path;
    return Send(message);
}

HttpResponse HttpRequest(int port, const std::string& method, const std::string& path,
                         const std::string& body, const std::string& contentType) {
    HttpMessage message;
    message.method = method;
    message.path = path;
    message.body = body;
    message.contentType = contentType;
    return HttpClient(port).Send(message);
}

json::Value ReadReports(const HttpClient& http) {
    HttpResponse r = http.Get("/reports");
    auto value = r.status == 200 ? json::Parse(r.body) : std::nullopt;
    return value && value->IsArray() ? *value : json::Value{json::Array{}};
}

std::optional<int> ReadGetCount(const HttpClient& http, const std::string& path) {
    HttpResponse r = http.Get("/stats");
    auto stats = r.status == 200 ? json::Parse(r.body) : std::nullopt;
    if (!stats || !stats->IsObject())
        return std::nullopt;
    const json::Value* count = stats->Find(path);
    // A path missing from the stats was never fetched and counts as 0, while no value at all means
    // the stats could not be read.
    return count && count->IsNumber() ? int(count->Number()) : 0;
}

DemoPlatform::DemoPlatform(const std::string& binary) {
    m_process = std::make_unique<Process>(std::vector<std::string>{binary, "--port", "0"});
    std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
    std::smatch match;
    std::string out;
    // Also stops when the process has ended, so a binary that fails at once does not use up the
    // whole wait.
    WaitUntil([&] {
        out = m_process->Stdout();
        return std::regex_search(out, match, listening) || !m_process->Running();
    });
    // The wait can end without a match, so the text is searched again. The match points into out,
    // which must stay unchanged until the port is read.
    if (!std::regex_search(out, match, listening))
        throw std::runtime_error("the demo platform did not start: " + m_process->Stderr());
    m_port = std::stoi(match[1]);
}

std::string DemoPlatform::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

HttpResponse DemoPlatform::Get(const std::string& path) const {
    return HttpRequest(m_port, "GET", path);
}

HttpResponse DemoPlatform::Post(const std::string& path, const std::string& body) const {
    return HttpRequest(m_port, "POST", path, body);
}

json::Value DemoPlatform::Reports() const {
    return ReadReports(HttpClient(m_port));
}

int DemoPlatform::CountReports(const std::map<std::string, std::string>& members) const {
    return json::CountMatching(Reports(), members);
}

void DemoPlatform::ClearReports() const {
    Post("/reports/clear");
}

int DemoPlatform::GetCount(const std::string& path) const {
    // Here a failed request and a path never fetched both give 0; ReadGetCount tells them apart.
    return ReadGetCount(HttpClient(m_port), path).value_or(0);
}

} // namespace vptest
