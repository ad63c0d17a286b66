// The demo platform's pages, compiled into the executable.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veilpane::demo {

struct EmbeddedPage {
    const char* name; // path below pages/, e.g. "test/tall.html"
    const unsigned char* data;
    size_t size;
};

// Defined in the generated embedded_pages.cpp.
extern const EmbeddedPage kEmbeddedPages[];
extern const size_t kEmbeddedPageCount;

std::optional<std::string_view> embedded_page(std::string_view name);

// Replaces each {{KEY}} in text with its value; unknown keys are left alone.
std::string
fill_template(std::string_view text,
              std::initializer_list<std::pair<std::string_view, std::string_view>> values);

std::string html_escape(std::string_view text);

} // namespace veilpane::demo
