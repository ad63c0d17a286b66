// The demo platform's pages, compiled into the executable as resources.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veilpane::demo {

// A file under pages/ by its path there, e.g. "test/tall.html".
std::optional<std::string> embedded_page(std::string_view name);

// Replaces each {{KEY}} in text with its value; unknown keys are left alone.
std::string
fill_template(std::string_view text,
              std::initializer_list<std::pair<std::string_view, std::string_view>> values);

std::string html_escape(std::string_view text);

} // namespace veilpane::demo
