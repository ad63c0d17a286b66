/*
 * Keeps signed-in names in memory under random tokens, dropping the oldest sessions once there are
 * more than the limit.
 */
#include "sessions.h"

#include <glib.h>
#include <sys/random.h>

namespace veilpane::demo {

std::string random_token() {
    unsigned char bytes[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues from where it
    // stopped.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    for (; got < sizeof bytes; ++got) {
        bytes[got] = static_cast<unsigned char>(g_random_int());
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: byte 0x3f becomes "3f", and 16 bytes make 32 characters.
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

std::string SessionStore::create(std::string_view name) {
    std::string token = random_token();
    names_.emplace(token, std::string(name));
    order_.push_back(token);
    // Both containers must hold the same tokens. find() does not reorder them, so age counts from
    // sign-in, not last use.
    while (order_.size() > kMaxSessions) {
        names_.erase(order_.front());
        order_.pop_front();
    }
    return token;
}

// The pointer refers to the stored name, so use it before a later create() can evict that session.
const std::string* SessionStore::find(std::string_view token) const {
    auto it = names_.find(token);
    return it == names_.end() ? nullptr : &it->second;
}

} // namespace veilpane::demo
