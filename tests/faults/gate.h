// A loopback port the test opens and shuts under the program: nothing listening, a
// server that takes connections and never answers, one that hangs up at once, one that
// sends the start of a page and breaks off, or the way through to the demo platform. It counts the
// connections it takes.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vptest::faults {

// A loopback port nobody listens on now.
int FreeLoopbackPort();
// Something listens on this loopback port.
bool Listening(int port);

class Gate {
public:
    enum class Mode { Closed, Silent, HangsUp, BreaksOff, Through };

    // On this port, or on one nobody listens on now; closed to begin with.
    explicit Gate(int port = 0);
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // Through passes every connection on to this loopback port.
    void Set(Mode mode, int throughPort = 0);
    // Connections that come within a second of the one before count as one try: the
    // network library tries a second connection at once when the first is hung up on.
    int Tries() const;

private:
    void Run();

    int m_port = 0;
    mutable std::mutex m_lock;
    std::vector<std::chrono::steady_clock::time_point> m_accepted;
    Mode m_mode = Mode::Closed;
    int m_throughPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace vptest::faults
