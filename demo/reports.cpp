/*
 * Turns each accepted body into JSON text tagged with a page and a sequence number, and keeps
 * these texts in a queue that drops its oldest entries once it is over capacity.
 */
#include "reports.h"

#include "report_json.h"

namespace veilpane::demo {

bool ReportStore::add(std::string_view body, std::string_view fallback_page, std::string* error) {
    JsonObject* report = parse_report(body, error);
    if (!report) {
        return false;
    }
    if (!json_object_has_member(report, "page")) {
        json_object_set_string_member(report, "page", std::string(fallback_page).c_str());
    }
    // Overwrites any seq the sender supplied. A refused body has already returned, so it uses up
    // no number.
    json_object_set_int_member(report, "seq", static_cast<gint64>(next_seq_++));
    JsonNode* node = json_node_init_object(json_node_alloc(), report);
    reports_.push_back(write_json(node));
    json_node_unref(node);
    // The node holds its own reference to the object, so both have to be released.
    json_object_unref(report);
    while (reports_.size() > capacity_) {
        reports_.pop_front();
    }
    return true;
}

std::string ReportStore::to_json() const {
    // Each report is kept as its text: the list is read far more often than written.
    std::string out = "[";
    for (const auto& report : reports_) {
        // The size is 1 only while out holds just the bracket, so the first report gets no comma;
        // an empty store gives [].
        if (out.size() > 1) {
            out += ',';
        }
        out += report;
    }
    out += ']';
    return out;
}

} // namespace veilpane::demo
