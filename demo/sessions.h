// Signed-in accounts, keyed by the random token stored in the session cookie.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace veilpane::demo {

class SessionStore {
public:
    static constexpr size_t kMaxSessions = 1000;

    // Creates a session for name and returns its new token.
    std::string create(std::string_view name);

    // The account name for token, or nullptr if the token is unknown (for
    // instance a cookie left over from an earlier run of the server).
    const std::string* find(std::string_view token) const;

private:
    std::map<std::string, std::string, std::less<>> names_;
    std::deque<std::string> order_; // oldest first, for eviction
};

// 32 hex digits from the system's random source.
std::string random_token();

} // namespace veilpane::demo
