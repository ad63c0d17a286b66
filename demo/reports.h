// Event reports posted by the demo pages, kept in arrival order so end-to-end
// tests can read back what the embedded browser actually delivered.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace veilpane::demo {

class ReportStore {
public:
    static constexpr size_t kDefaultCapacity = 10000;

    explicit ReportStore(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Validates body as a JSON object and stores it with "page" (fallback_page
    // when the sender left it out) and a fresh "seq". Returns false, with a reason
    // in *error, when the body is not a JSON object.
    bool add(std::string_view body, std::string_view fallback_page, std::string* error);

    // All stored reports as a JSON array, oldest first.
    std::string to_json() const;

    // Sequence numbers keep increasing across clears, so a report that was
    // still in flight during a clear can never be mistaken for a new one.
    void clear() { reports_.clear(); }

    size_t size() const { return reports_.size(); }

private:
    size_t capacity_;
    uint64_t next_seq_ = 1;
    std::deque<std::string> reports_;
};

} // namespace veilpane::demo
