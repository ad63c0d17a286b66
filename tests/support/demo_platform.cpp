#include "support/demo_platform.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace vptest {
namespace {

constexpr auto kRequestTimeout = 10s;

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Dechunk(const std::string& body) {
    std::string out;
    size_t at = 0;
    while (at < body.size()) {
        size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string::npos)
            break;
        size_t size = std::strtoul(body.substr(at, lineEnd - at).c_str(), nullptr, 16);
        if (size == 0)
            break;
        out += body.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return out;
}

} // namespace

HttpResponse HttpRequest(int port, const std::string& method, const std::string& path,
                         const std::string& body, const std::string& contentType) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return {};
    }
    std::string request = method + " " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    if (method != "GET")
        request += "Content-Type: " + contentType +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return {};
        }
        sent += size_t(n);
    }
    std::string raw;
    auto deadline = std::chrono::steady_clock::now() + kRequestTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[16384];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        raw.append(buffer, size_t(n));
    }
    close(fd);

    HttpResponse response;
    size_t headerEnd = raw.find("\r\n\r\n");
    std::smatch status;
    std::string statusLine = raw.substr(0, raw.find("\r\n"));
    if (headerEnd == std::string::npos ||
        !std::regex_search(statusLine, status, std::regex(R"(^HTTP/1\.[01] (\d{3}))")))
        return response;
    response.status = std::stoi(status[1]);
    std::string headers = Lower(raw.substr(0, headerEnd));
    response.body = raw.substr(headerEnd + 4);
    if (headers.find("transfer-encoding: chunked") != std::string::npos)
        response.body = Dechunk(response.body);
    return response;
}

DemoPlatform::DemoPlatform(const std::string& binary) {
    m_process = std::make_unique<Process>(std::vector<std::string>{binary, "--port", "0"});
    std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
    std::smatch match;
    std::string out;
    WaitUntil([&] {
        out = m_process->Stdout();
        return std::regex_search(out, match, listening) || !m_process->Running();
    });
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
    HttpResponse r = Get("/reports");
    auto value = r.status == 200 ? json::Parse(r.body) : std::nullopt;
    return value && value->IsArray() ? *value : json::Value{json::Array{}};
}

int DemoPlatform::CountReports(const std::map<std::string, std::string>& members) const {
    return json::CountMatching(Reports(), members);
}

void DemoPlatform::ClearReports() const {
    Post("/reports/clear");
}

int DemoPlatform::GetCount(const std::string& path) const {
    HttpResponse r = Get("/stats");
    auto stats = r.status == 200 ? json::Parse(r.body) : std::nullopt;
    const json::Value* count = stats ? stats->Find(path) : nullptr;
    return count && count->IsNumber() ? int(count->Number()) : 0;
}

} // namespace vptest
