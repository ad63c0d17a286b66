/*
 * Runs a small loopback server whose behaviour a test can switch while a client is using it. Set
 * only records the wanted mode under the lock; one thread, in Run, compares it with the mode last
 * applied, opens or closes the listening socket and serves connections in a poll loop. The same
 * lock guards the accept times that Run adds and Tries reads. The gate's own sockets belong to
 * that thread alone.
 */
#include "faults/gate.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace vptest::faults {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

int Listen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int yes = 1;
    // Lets the gate bind its port again while connections from an earlier opening are still in
    // TIME_WAIT; without it, bind could fail on reopening.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the request, then answers with its headers and the start of a page and hangs
// up: the page is on its way when the connection breaks off.
void BreakOff(int client) {
    // A recv that gets nothing for a second ends the reading, so a quiet client cannot hold up the
    // gate's only thread.
    timeval wait{1, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    std::string start = "<!DOCTYPE html><html><head><title>Half a page</title></head><body><p>" +
                        std::string(4096, 'x');
    // Announces ten times the bytes that follow: a start of 4200 bytes goes out under a length of
    // 42000, so the client can tell that the page is cut short.
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(start.size() * 10) + "\r\n\r\n" + start;
    send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    shutdown(client, SHUT_RDWR);
    close(client);
}

} // namespace

int FreeLoopbackPort() {
    int fd = Listen(0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// Probes with a real connection, so asking about an open Gate adds to the accept times behind
// Tries.
bool Listening(int port) {
    int fd = Connect(port);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

Gate::Gate(int port) : m_port(port ? port : FreeLoopbackPort()) {
    m_thread = std::thread([this] { Run(); });
}

Gate::~Gate() {
    // The thread uses the members, so it has to end before they are destroyed. It looks at the
    // flag once a round.
    m_stop = true;
    m_thread.join();
}

std::string Gate::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void Gate::Set(Mode mode, int throughPort) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_mode = mode;
    m_throughPort = throughPort;
}

int Gate::Tries() const {
    std::lock_guard<std::mutex> hold(m_lock);
    int tries = 0;
    // Each gap runs from the connection just before, not from the start of a try: accepts at 0,
    // 0.8, 1.6 and 4 seconds make two tries.
    for (size_t i = 0; i < m_accepted.size(); ++i)
        tries += i == 0 || m_accepted[i] - m_accepted[i - 1] > std::chrono::seconds(1);
    return tries;
}

void Gate::Run() {
    int listener = -1;
    Mode current = Mode::Closed;
    std::vector<int> held;    // taken and left unanswered
    std::map<int, int> peers; // both ends of each connection passed through
    auto closeAll = [&] {
        for (int fd : held)
            close(fd);
        held.clear();
        for (auto& [fd, peer] : peers)
            close(fd);
        peers.clear();
    };
    while (!m_stop) {
        Mode mode;
        int throughPort;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            mode = m_mode;
            throughPort = m_throughPort;
        }
        // A change of mode drops the connections of the old one, but between two open modes the
        // listener stays. A new throughPort under the same mode applies only to later connections.
        if (mode != current) {
            closeAll();
            if (mode == Mode::Closed && listener >= 0) {
                close(listener);
                listener = -1;
            } else if (mode != Mode::Closed && listener < 0) {
                listener = Listen(m_port);
            }
            current = mode;
        }
        std::vector<pollfd> fds;
        if (listener >= 0)
            fds.push_back({listener, POLLIN, 0});
        for (auto& [fd, peer] : peers)
            fds.push_back({fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 50);
        std::vector<int> gone;
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == listener) {
                int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_accepted.push_back(std::chrono::steady_clock::now());
                }
                if (current == Mode::Silent) {
                    held.push_back(client);
                } else if (current == Mode::BreaksOff) {
                    BreakOff(client);
                } else if (current == Mode::Through) {
                    int upstream = Connect(throughPort);
                    if (upstream < 0) {
                        close(client);
                        continue;
                    }
                    // Stored both ways, so whichever end becomes readable finds where its bytes
                    // go.
                    peers[client] = upstream;
                    peers[upstream] = client;
                } else {
                    close(client);
                }
                continue;
            }
            char buffer[16384];
            ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
            // The pair is closed after the loop, not here, because its other end may still come up
            // in fds.
            if (n <= 0 || send(peers[p.fd], buffer, size_t(n), MSG_NOSIGNAL) != n)
                gone.push_back(p.fd);
        }
        for (int fd : gone) {
            // When both ends are in gone, the first has already closed and removed the pair; this
            // lookup keeps the second from closing the descriptors again.
            auto found = peers.find(fd);
            if (found == peers.end())
                continue;
            int peer = found->second;
            close(fd);
            close(peer);
            peers.erase(fd);
            peers.erase(peer);
        }
    }
    closeAll();
    if (listener >= 0)
        close(listener);
}

} // namespace vptest::faults
