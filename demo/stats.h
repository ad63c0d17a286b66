// Per-path GET counters, so tests can tell how often the launcher loaded a page.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace veilpane::demo {

class RequestStats {
public:
    // Enough for every real page; stops a client probing random paths from
    // growing the table without bound.
    static constexpr size_t kMaxPaths = 1000;

    void count(std::string_view path);
    void clear() { counts_.clear(); }
    std::string to_json() const;

private:
    std::map<std::string, unsigned long, std::less<>> counts_;
};

} // namespace veilpane::demo
