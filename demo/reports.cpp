#include "reports.h"

#include "json.h"

namespace veilpane::demo {

bool ReportStore::add(std::string_view body, std::string_view fallback_page, std::string* error) {
    auto members = json::parse_object(body, error);
    if (!members) {
        return false;
    }
    if (!json::find_member(*members, "page")) {
        json::set_member(*members, "page", json::quote(fallback_page));
    }
    json::set_member(*members, "seq", std::to_string(next_seq_++));
    reports_.push_back(json::write_object(*members));
    while (reports_.size() > capacity_) {
        reports_.pop_front();
    }
    return true;
}

std::string ReportStore::to_json() const {
    std::string out = "[";
    bool first = true;
    for (const auto& report : reports_) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += report;
    }
    out += ']';
    return out;
}

} // namespace veilpane::demo
