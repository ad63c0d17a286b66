/*
 * Keeps a capped count of requests per path and writes the table out as one JSON object, each path
 * a member name.
 */
#include "stats.h"

#include "report_json.h"

namespace veilpane::demo {

void RequestStats::count(std::string_view path) {
    auto it = counts_.find(path);
    if (it != counts_.end()) {
        ++it->second;
    } else if (counts_.size() < kMaxPaths) {
        // When the table is full a new path is dropped, while known paths keep counting.
        counts_.emplace(std::string(path), 1);
    }
}

std::string RequestStats::to_json() const {
    JsonObject* object = json_object_new();
    for (const auto& [path, count] : counts_) {
        json_object_set_int_member(object, path.c_str(), static_cast<gint64>(count));
    }
    JsonNode* node = json_node_init_object(json_node_alloc(), object);
    std::string out = write_json(node);
    json_node_unref(node);
    // The node holds its own reference to the object, so both need releasing.
    json_object_unref(object);
    return out;
}

} // namespace veilpane::demo
