// Polling with a deadline: the only way tests wait for something to happen.
#pragma once

#include <chrono>
#include <thread>

namespace vptest {

using namespace std::chrono_literals;

// Polls until condition() holds; false when it still does not at the deadline.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = 10s,
               std::chrono::milliseconds interval = 20ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

} // namespace vptest
