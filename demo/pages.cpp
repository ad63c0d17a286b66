/*
 * Fetches pages from the GResource data under /demo/ and prepares text for them. embedded_page
 * returns a copy the caller may alter, fill_template puts values into it, and html_escape makes
 * plain text fit for markup. The template step does not escape, so values meant as text must be
 * escaped first.
 */
#include "pages.h"

#include <gio/gio.h>

namespace veilpane::demo {

std::optional<std::string> embedded_page(std::string_view name) {
    std::string path = "/demo/" + std::string(name);
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        return std::nullopt;
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string page(data, size);
    g_bytes_unref(bytes);
    return page;
}

std::string
fill_template(std::string_view text,
              std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find("{{", pos);
        if (open == std::string_view::npos) {
            break;
        }
        size_t close = text.find("}}", open + 2);
        // An opening pair with no closing one ends the search, and the tail is copied as it
        // stands.
        if (close == std::string_view::npos) {
            break;
        }
        std::string_view key = text.substr(open + 2, close - open - 2);
        out.append(text.substr(pos, open - pos));
        bool replaced = false;
        for (const auto& [name, value] : values) {
            if (name == key) {
                out.append(value);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.append(text.substr(open, close + 2 - open));
        }
        // Moves past the placeholder in the input, so inserted text is not searched again: a value
        // of "{{B}}" appears literally even if B has a value.
        pos = close + 2;
    }
    out.append(text.substr(pos));
    return out;
}

std::string html_escape(std::string_view text) {
    // Escapes quotes as well as &, < and >, so the result also fits inside a quoted attribute.
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

} // namespace veilpane::demo
