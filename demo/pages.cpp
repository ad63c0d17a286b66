#include "pages.h"

namespace veilpane::demo {

std::optional<std::string_view> embedded_page(std::string_view name) {
    for (size_t i = 0; i < kEmbeddedPageCount; ++i) {
        if (name == kEmbeddedPages[i].name) {
            return std::string_view(reinterpret_cast<const char*>(kEmbeddedPages[i].data),
                                    kEmbeddedPages[i].size);
        }
    }
    return std::nullopt;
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
        pos = close + 2;
    }
    out.append(text.substr(pos));
    return out;
}

std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace veilpane::demo
