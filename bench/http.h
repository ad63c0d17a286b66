// Just enough HTTP to read the demo platform's reports and request counters.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vpbench {

// One request on a fresh loopback connection; the body of a 2xx answer.
std::optional<std::string> Http(int port, const std::string& method, const std::string& path);

struct Report {
    std::string type, page, key;
    long seq = 0;
    long inner_width = 0; // the play page says how wide its view is
};

// The reports in a /reports answer (flat JSON objects with string or number members).
std::vector<Report> ParseReports(const std::string& json);

// The count for a path in a /stats answer, 0 when absent.
long StatCount(const std::string& json, const std::string& path);

} // namespace vpbench
