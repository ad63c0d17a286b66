// Installation settings, read with GKeyFile from the XDG configuration folders.
#include "platform/app.h"
#include "platform/gtk/small_file.h"

#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Anything larger is not a settings file of ours.
constexpr std::size_t kLargestSettingsFile = 64 * 1024;

std::vector<std::string> SettingsFiles() {
    std::string name = std::string(g_get_prgname() ? g_get_prgname() : "veilpane");
    std::string relative = name + "/" + name + ".conf";
    std::vector<std::string> files{std::string(g_get_user_config_dir()) + "/" + relative};
    for (const char* const* dir = g_get_system_config_dirs(); *dir; ++dir)
        files.push_back(std::string(*dir) + "/" + relative);
    return files;
}

// The file's text; nothing when there is no such file, or when it cannot be used, and
// then it is named on stderr.
std::optional<std::string> ReadSettingsFile(const std::string& file) {
    std::string why;
    std::optional<std::string> text = vp::ReadSmallFile(file, kLargestSettingsFile, &why);
    if (!why.empty())
        std::fprintf(stderr, "veilpane: ignoring %s: %s\n", file.c_str(), why.c_str());
    return text;
}

// The value from the first file that has one; files that cannot be used are named.
std::string Lookup(const std::string& group, const std::string& key) {
    for (const std::string& file : SettingsFiles()) {
        std::optional<std::string> text = ReadSettingsFile(file);
        if (!text)
            continue;
        GKeyFile* keys = g_key_file_new();
        GError* error = nullptr;
        std::string value;
        if (!g_key_file_load_from_data(keys, text->data(), text->size(), G_KEY_FILE_NONE, &error)) {
            std::fprintf(stderr, "veilpane: ignoring %s: %s\n", file.c_str(),
                         vp::Printable(error->message).c_str());
            g_clear_error(&error);
        } else if (gchar* found = g_key_file_get_string(keys, group.c_str(), key.c_str(), &error)) {
            value = g_strstrip(found);
            g_free(found);
        } else if (!g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND) &&
                   !g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND)) {
            // A value that is not UTF-8, for one.
            std::fprintf(stderr, "veilpane: ignoring %s in %s: %s\n", key.c_str(), file.c_str(),
                         vp::Printable(error->message).c_str());
        }
        g_clear_error(&error);
        g_key_file_free(keys);
        if (!value.empty())
            return value;
    }
    return {};
}

} // namespace

CString CWinApp::GetProfileString(const char16_t* section, const char16_t* entry,
                                  const char16_t* defaultValue) const {
    std::string value = Lookup(CString(section).ToUtf8(), CString(entry).ToUtf8());
    return value.empty() ? CString(defaultValue) : CString::FromUtf8(value);
}
