#include "stats.h"

#include "json.h"

namespace veilpane::demo {

void RequestStats::count(std::string_view path) {
    auto it = counts_.find(path);
    if (it != counts_.end()) {
        ++it->second;
    } else if (counts_.size() < kMaxPaths) {
        counts_.emplace(std::string(path), 1);
    }
}

std::string RequestStats::to_json() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [path, count] : counts_) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += json::quote(path);
        out += ':';
        out += std::to_string(count);
    }
    out += '}';
    return out;
}

} // namespace veilpane::demo
