/*
 * Turns a printf-style event into one numbered line and appends it to the log file, opening and
 * closing that file on each call and leaving quietly when it has no path or cannot be opened.
 */
#include "log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace standin {

namespace {

std::wstring LogPath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"VEILPANE_STANDIN_LOG", path, MAX_PATH);
    // On success n is the length without the terminator. For a value too long for the buffer it is
    // the size needed instead, which is treated as no path.
    return n && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

} // namespace

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void Log(int control, const char* format, ...) {
    // The variable is read at the first call, so later changes to it have no effect.
    static const std::wstring path = LogPath();
    if (path.empty())
        return;
    char event[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(event, sizeof event, format, args);
    va_end(args);
    char line[4200];
    int n = snprintf(line, sizeof line, "%d %s\n", control, event);
    if (n < 0)
        return;
    if (n >= int(sizeof line))
        n = sizeof line - 1;
    // Appending from two processes at once keeps whole lines.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, DWORD(n), &written, nullptr);
    CloseHandle(file);
}

} // namespace standin
