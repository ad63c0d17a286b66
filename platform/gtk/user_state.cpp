// What the program remembers for the user between runs, in a key file in the user's
// data folder: read once, written whole and atomically on every change.
#include "platform/app.h"
#include "platform/gtk/small_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Anything larger is not a file of ours.
constexpr std::size_t kLargestStateFile = 64 * 1024;

// The path follows the program name GLib holds at the time of the call. The file is read once but
// the path is built again for each save, so a name set in between would send the saves to another
// folder than the one that was read.
std::string StateFolder() {
    return std::string(g_get_user_data_dir()) + "/" +
           (g_get_prgname() ? g_get_prgname() : "veilpane");
}

std::string StateFile() {
    return StateFolder() + "/state.conf";
}

// One key file serves the whole run: the first call loads it, later calls return the same object,
// and it is never freed, so callers must not free it either.
GKeyFile* State() {
    static GKeyFile* keys = [] {
        GKeyFile* loaded = g_key_file_new();
        std::string file = StateFile(), why;
        GError* error = nullptr;
        // With neither text nor a reason from the reader, the key file stays empty and nothing is
        // printed.
        std::optional<std::string> text = vp::ReadSmallFile(file, kLargestStateFile, &why);
        if (text && !text->empty() &&
            !g_key_file_load_from_data(loaded, text->data(), text->size(), G_KEY_FILE_NONE,
                                       &error)) {
            why = vp::Printable(error->message);
            g_clear_error(&error);
        }
        // A parse that stops halfway may leave some groups behind, so the object is replaced by a
        // fresh one and not used half filled.
        if (!why.empty()) {
            std::fprintf(stderr,
                         "veilpane: ignoring %s: %s; it is written anew when something "
                         "changes\n",
                         file.c_str(), why.c_str());
            g_key_file_free(loaded);
            loaded = g_key_file_new();
        }
        return loaded;
    }();
    return keys;
}

// Names of the key file's own syntax could never be read back.
bool PlainName(const std::string& name) {
    // The limit counts UTF-8 bytes, not characters. A letter outside ASCII fails the loop below
    // because its bytes are no ASCII letters or digits, and so do "a=b" and "[a]".
    if (name.empty() || name.size() > 255)
        return false;
    for (char c : name) {
        if (!g_ascii_isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':')
            return false;
    }
    return true;
}

} // namespace

// The default answers for a name that is not plain, a missing entry and a value that is no
// integer. A negative number comes back wrapped: -1 is 4294967295, and the caller casts it back to
// int.
UINT CWinApp::GetProfileInt(const char16_t* section, const char16_t* entry, int defaultValue) {
    std::string group = CString(section).ToUtf8(), key = CString(entry).ToUtf8();
    if (!PlainName(group) || !PlainName(key))
        return UINT(defaultValue);
    GError* error = nullptr;
    // The call returns 0 on failure, which is also a valid stored value, so only the error tells
    // the two apart.
    int value = g_key_file_get_integer(State(), group.c_str(), key.c_str(), &error);
    if (error) {
        g_clear_error(&error);
        return UINT(defaultValue);
    }
    return UINT(value);
}

BOOL CWinApp::WriteProfileInt(const char16_t* section, const char16_t* entry, int value) {
    std::string group = CString(section).ToUtf8(), key = CString(entry).ToUtf8();
    if (!PlainName(group) || !PlainName(key)) {
        std::fprintf(stderr,
                     "veilpane: not remembering [%s] for a name that the key file "
                     "cannot hold\n",
                     PlainName(group) ? group.c_str() : "?");
        return FALSE;
    }
    // The value enters the shared key file before the save. If the save fails, GetProfileInt still
    // returns it during this run, and the next save that works writes it too.
    g_key_file_set_integer(State(), group.c_str(), key.c_str(), value);
    std::string file = StateFile();
    GError* error = nullptr;
    // When the folder cannot be made, the save is skipped and error stays null, so the message
    // takes its reason from errno instead.
    if (g_mkdir_with_parents(StateFolder().c_str(), 0700) != 0 ||
        !g_key_file_save_to_file(State(), file.c_str(), &error)) {
        std::fprintf(stderr, "veilpane: cannot save %s: %s; it is not remembered\n", file.c_str(),
                     error ? error->message : g_strerror(errno));
        g_clear_error(&error);
        return FALSE;
    }
    return TRUE;
}
