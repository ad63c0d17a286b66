/*
 * Fetches an answer from a server on this machine and picks the needed values out of its JSON by
 * scanning, without building a tree. Http returns a body, which ParseReports turns into records or
 * StatCount searches for one number. The scanners share a position passed by reference, and each
 * helper leaves it just past what it has read.
 */
#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace vpbench {
namespace {

// A JSON string starting at json[at] (the opening quote); simple escapes only.
std::string ReadString(const std::string& json, size_t& at) {
    std::string out;
    // Starts after the opening quote and stops at the closing one, which the last increment then
    // steps over.
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        // Keeps the character after a backslash as it stands: \" gives a quote, but \n gives the
        // letter n.
        if (json[at] == '\\' && at + 1 < json.size())
            ++at;
        out += json[at];
    }
    ++at;
    return out;
}

void SkipSpace(const std::string& json, size_t& at) {
    while (at < json.size() &&
           (json[at] == ' ' || json[at] == '\n' || json[at] == '\t' || json[at] == '\r'))
        ++at;
}

} // namespace

std::optional<std::string> Http(int port, const std::string& method, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Seconds and microseconds: a read waits at most 2 s, and a timeout ends the read loop just as
    // the end of the stream does.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    std::string request = method + " " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Length: 0\r\n\r\n";
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) {
        close(fd);
        return std::nullopt;
    }
    std::string response;
    char buffer[65536];
    ssize_t n;
    // The request asks for the connection to be closed, so the end of the stream marks the end of
    // the answer and no length has to be parsed.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        response.append(buffer, size_t(n));
    close(fd);
    size_t space = response.find(' ');
    size_t body = response.find("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the first space is at 8, so the character at 9 is the first digit of
    // the status.
    if (space == std::string::npos || body == std::string::npos || response[space + 1] != '2')
        return std::nullopt;
    return response.substr(body + 4);
}

std::vector<Report> ParseReports(const std::string& json) {
    std::vector<Report> reports;
    size_t at = 0;
    while ((at = json.find('{', at)) != std::string::npos) {
        Report report;
        ++at;
        while (at < json.size() && json[at] != '}') {
            SkipSpace(json, at);
            if (json[at] != '"') {
                ++at;
                continue;
            }
            std::string key = ReadString(json, at);
            SkipSpace(json, at);
            if (at < json.size() && json[at] == ':')
                ++at;
            SkipSpace(json, at);
            std::string value;
            if (at < json.size() && json[at] == '"') {
                value = ReadString(json, at);
            } else {
                // A bare value runs up to the next comma or brace. If neither follows, the
                // position becomes npos, which ends both loops after this report is stored.
                size_t end = json.find_first_of(",}", at);
                value = json.substr(at, end - at);
                at = end;
            }
            if (key == "type")
                report.type = value;
            else if (key == "page")
                report.page = value;
            else if (key == "key")
                report.key = value;
            else if (key == "seq")
                report.seq = std::atol(value.c_str());
            else if (key == "innerWidth")
                report.inner_width = std::atol(value.c_str());
            SkipSpace(json, at);
            if (at < json.size() && json[at] == ',')
                ++at;
        }
        reports.push_back(report);
    }
    return reports;
}

long StatCount(const std::string& json, const std::string& path) {
    // The quotes make the match exact: "/play" is not found inside "/player". From {"/play": 3}
    // the search goes on to the colon, and atol skips the blank and gives 3.
    std::string needle = "\"" + path + "\"";
    size_t at = json.find(needle);
    if (at == std::string::npos)
        return 0;
    at = json.find(':', at + needle.size());
    return at == std::string::npos ? 0 : std::atol(json.c_str() + at + 1);
}

} // namespace vpbench
