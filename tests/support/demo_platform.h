// The demo game platform, started by a test on a free port, and HTTP to it.
#pragma once

#include "support/json.h"
#include "support/process.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _SoupSession;

namespace vptest {

struct HttpResponse {
    int status = 0; // 0 when there was no answer
    std::string body;
    // By lower-case name; a repeated header's values joined with ", ".
    std::map<std::string, std::string> headers;
    // The value of a header, empty when it was not sent.
    std::string Header(const std::string& name) const;
};

struct HttpMessage {
    std::string method = "GET";
    std::string path; // from '/', with its query
    // Sent with every method but GET and HEAD, even when empty.
    std::string body;
    std::string contentType = "application/json";
    // Sent as they are, after the ones the client adds (Host included).
    std::vector<std::pair<std::string, std::string>> headers;
    // The body in chunks, without a Content-Length.
    bool chunked = false;
};

// HTTP/1.1 to 127.0.0.1:port that follows no redirect and keeps no cookie. Requests
// share a connection while the server keeps it open. One client to a thread.
class HttpClient {
public:
    explicit HttpClient(int port, std::chrono::seconds timeout = 10s);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse Send(const HttpMessage& message) const;
    HttpResponse Get(const std::string& path) const;

private:
    int m_port;
    _SoupSession* m_session;
};

// One request over a fresh connection.
HttpResponse HttpRequest(int port, const std::string& method, const std::string& path,
                         const std::string& body = "",
                         const std::string& contentType = "application/json");

// What pages reported (GET /reports on a demo platform), an empty array when that fails.
json::Value ReadReports(const HttpClient& http);
// How often a path was fetched (GET /stats): nothing when no demo platform answers.
std::optional<int> ReadGetCount(const HttpClient& http, const std::string& path);

class DemoPlatform {
public:
    explicit DemoPlatform(const std::string& binary = VEILPANE_DEMO_PLATFORM_BINARY);

    int Port() const { return m_port; }
    // http://127.0.0.1:PORT/path, for a path that starts with '/'.
    std::string Url(const std::string& path) const;

    HttpResponse Get(const std::string& path) const;
    HttpResponse Post(const std::string& path, const std::string& body = "") const;

    // What pages reported (GET /reports), an empty array when that fails.
    json::Value Reports() const;
    int CountReports(const std::map<std::string, std::string>& members) const;
    void ClearReports() const;
    // How often this path was fetched (GET /stats).
    int GetCount(const std::string& path) const;

    Process& Server() { return *m_process; }

private:
    std::unique_ptr<Process> m_process;
    int m_port = 0;
};

} // namespace vptest
