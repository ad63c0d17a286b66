// The demo game platform, started by a test on a free port, and plain HTTP to it.
#pragma once

#include "support/json.h"
#include "support/process.h"

#include <memory>

namespace vptest {

struct HttpResponse {
    int status = 0; // 0 when there was no answer
    std::string body;
};

// One request over a fresh loopback connection ("Connection: close").
HttpResponse HttpRequest(int port, const std::string& method, const std::string& path,
                         const std::string& body = "",
                         const std::string& contentType = "application/json");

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
