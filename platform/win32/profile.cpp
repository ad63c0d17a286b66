// Installation settings from %APPDATA%\Veilpane\veilpane.conf, and what the program
// remembers in state.conf beside it: key files as on Linux ([group], key=value, #).
#include "platform/app.h"
#include "platform/win32/bridge.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Anything larger is not a file of ours.
constexpr std::size_t kLargestFile = 64 * 1024;

// Keys stay in the order they were first set, and order holds the group names as they first
// appeared, since the map alone would sort them. Both must name the same groups: Text looks each
// name up with at(), which throws for a group the map lacks.
struct KeyFile {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> groups;
    std::vector<std::string> order;

    // The pointer leads into the stored pair, so use it before the next Set on the same group. A
    // missing group and a missing key both give null, while an empty value is found.
    const std::string* Find(const std::string& group, const std::string& key) const {
        auto g = groups.find(group);
        if (g == groups.end())
            return nullptr;
        for (const auto& [k, v] : g->second) {
            if (k == key)
                return &v;
        }
        return nullptr;
    }
    void Set(const std::string& group, const std::string& key, const std::string& value) {
        // This test has to come before groups[group] creates the group, or the name would never
        // reach order and Text would leave the group out.
        if (!groups.count(group))
            order.push_back(group);
        for (auto& [k, v] : groups[group]) {
            // A key set twice keeps its first place and takes the last value.
            if (k == key) {
                v = value;
                return;
            }
        }
        groups[group].emplace_back(key, value);
    }
    std::string Text() const {
        std::string text;
        for (const std::string& group : order) {
            text += (text.empty() ? "[" : "\n[") + group + "]\n";
            for (const auto& [k, v] : groups.at(group))
                text += k + "=" + v + "\n";
        }
        return text;
    }
};

// Takes spaces, tabs and the carriage return of a CRLF line end off both ends; text made of
// nothing else gives an empty string.
std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r");
    size_t end = text.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The value's escapes, as key files write them.
std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        // After any other character only the backslash is dropped, which turns a doubled one into
        // one.
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Why the text is not a key file, or nothing.
std::string Parse(const std::string& text, KeyFile* keys) {
    // Empty until the first group header, and a key found while it is empty is an error.
    std::string group;
    size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string raw = text.substr(start, end == std::string::npos ? end : end - start);
        // The last line may lack its line feed; start then moves to the end of the text and the
        // loop stops.
        start = end == std::string::npos ? text.size() : end + 1;
        ++line;
        std::string trimmed = Trim(raw);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // A lone [ fails this test because its last character is not ], so there are at least two
        // characters here and size() - 2 cannot wrap.
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            group = trimmed.substr(1, trimmed.size() - 2);
            if (!keys->groups.count(group))
                keys->order.push_back(group);
            keys->groups[group];
            continue;
        }
        // The first equals sign divides the line: a=b=c is the key a with the value b=c.
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos || group.empty() || Trim(trimmed.substr(0, equals)).empty())
            return "line " + std::to_string(line) +
                   " is not a group, a key=value pair or a comment";
        // Trimming comes before unescaping, so a space written as \s at either end of a value
        // survives.
        keys->Set(group, Trim(trimmed.substr(0, equals)),
                  Unescape(Trim(trimmed.substr(equals + 1))));
    }
    return {};
}

// An empty base is passed on as it is, and callers take an empty path to mean that there is no
// folder.
std::u16string ProgramFolder() {
    std::u16string base = native::KnownFolder("APPDATA");
    return base.empty() ? base : base + u"\\Veilpane";
}

// The file's keys; nothing when there is no such file, or when it cannot be used, and
// then it is named on stderr.
std::optional<KeyFile> Load(const std::u16string& file, const char* consequence) {
    std::string text, why;
    // A false result ends here without a message. A true one can still leave a reason in why,
    // which skips the parsing and is printed below.
    if (file.empty() || !native::ReadSmall(file, kLargestFile, &text, &why))
        return std::nullopt;
    KeyFile keys;
    if (why.empty())
        why = Parse(text, &keys);
    if (!why.empty()) {
        std::fprintf(stderr, "veilpane: ignoring %s: %s%s\n", native::Utf16ToUtf8(file).c_str(),
                     why.c_str(), consequence);
        return std::nullopt;
    }
    return keys;
}

std::u16string StateFile() {
    std::u16string folder = ProgramFolder();
    return folder.empty() ? folder : folder + u"\\state.conf";
}

// The file is read on the first call and the keys stay in memory after that, so later edits to it
// by hand are not seen while the program runs.
KeyFile& State() {
    static KeyFile keys =
        Load(StateFile(), "; it is written anew when something changes").value_or(KeyFile{});
    return keys;
}

// Names of the key file's own syntax could never be read back.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 255)
        return false;
    // Parse trims names, so one with a space at either end would come back as another name.
    return name.find_first_of("[]=#\r\n") == std::string::npos && Trim(name) == name;
}

} // namespace

// Reads veilpane.conf anew on each call, unlike the integer functions below, which work on the
// state.conf keys held in memory.
CString CWinApp::GetProfileString(const char16_t* section, const char16_t* entry,
                                  const char16_t* defaultValue) const {
    std::u16string folder = ProgramFolder();
    std::u16string file = folder.empty() ? folder : folder + u"\\veilpane.conf";
    std::optional<KeyFile> keys = Load(file, "");
    std::string group = native::Utf16ToUtf8(section), key = native::Utf16ToUtf8(entry);
    const std::string* value = keys ? keys->Find(group, key) : nullptr;
    // An empty value counts as not set.
    if (!value || value->empty())
        return CString(defaultValue);
    std::u16string text = native::Utf8ToUtf16(*value);
    // The value was not empty, so empty text here means that the conversion failed.
    if (text.empty()) {
        std::fprintf(stderr, "veilpane: ignoring %s in %s: not UTF-8 text\n", key.c_str(),
                     native::Utf16ToUtf8(file).c_str());
        return CString(defaultValue);
    }
    return CString(text);
}

UINT CWinApp::GetProfileInt(const char16_t* section, const char16_t* entry, int defaultValue) {
    const std::string* value =
        State().Find(native::Utf16ToUtf8(section), native::Utf16ToUtf8(entry));
    if (!value)
        return UINT(defaultValue);
    try {
        // stoi stops at the first character that does not belong to the number: 12px gives 12 with
        // used at 2 of 4, so the default is returned. Without any digits, or beyond the range of
        // int, it throws, with the same outcome.
        size_t used = 0;
        int number = std::stoi(*value, &used);
        return used == value->size() ? UINT(number) : UINT(defaultValue);
    } catch (const std::exception&) {
        return UINT(defaultValue);
    }
}

BOOL CWinApp::WriteProfileInt(const char16_t* section, const char16_t* entry, int value) {
    std::string group = native::Utf16ToUtf8(section), key = native::Utf16ToUtf8(entry);
    if (!PlainName(group) || !PlainName(key)) {
        std::fprintf(stderr,
                     "veilpane: not remembering [%s] for a name that the key file cannot hold\n",
                     PlainName(group) ? group.c_str() : "?");
        return FALSE;
    }
    // The value changes in memory before the save is tried, so GetProfileInt returns it for the
    // rest of the run even when the save fails.
    State().Set(group, key, std::to_string(value));
    std::u16string file = StateFile();
    std::string why = "no folder for application data";
    // The order matters: the folder has to exist before the file can be written into it.
    if (file.empty() || !native::MakeFolder(ProgramFolder()) ||
        !native::WriteWhole(file, State().Text(), &why)) {
        std::fprintf(stderr, "veilpane: cannot save %s: %s; it is not remembered\n",
                     native::Utf16ToUtf8(file).c_str(), why.c_str());
        return FALSE;
    }
    return TRUE;
}
