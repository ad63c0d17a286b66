/*
 * Reads a small file whole and makes messages about such files fit to print. ReadSmallFile opens
 * the file and leaves checking and reading to ReadRegularFile, whose empty answer means success;
 * Printable works on message text alone.
 */
#include "platform/gtk/small_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vp {
namespace {

// Why the file cannot be used, or nothing once its text is read.
std::string ReadRegularFile(int fd, std::size_t largest, std::string* text) {
    struct stat info;
    if (fstat(fd, &info) != 0)
        return g_strerror(errno);
    // Asked of the open descriptor, not the path, so the file checked is the file read.
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return g_strerror(errno);
        if (got == 0)
            return {};
        text->append(buffer, size_t(got));
        // Counted while reading, so a file that grows meanwhile is stopped too. With a limit of
        // 65536, exactly that many bytes pass and one more gives "larger than 64 KB".
        if (text->size() > largest)
            return "larger than " + std::to_string(largest / 1024) + " KB";
    }
}

constexpr std::size_t kLongestQuote = 60;

} // namespace

std::string Printable(const std::string& message) {
    std::string shown;
    std::size_t quoted = 0;
    bool inQuote = false;
    for (const char* at = message.c_str(); *at;) {
        gunichar c = g_utf8_get_char_validated(at, -1);
        // Invalid or incomplete UTF-8 comes back as a value from 0x80000000 up; stepping one byte
        // lets the scan pick up again at the next.
        std::size_t length = c < 0x80000000u ? std::size_t(g_utf8_next_char(at) - at) : 1;
        if (c == 0x201c || c == 0x201d) {
            if (inQuote && quoted > kLongestQuote)
                shown += "…";
            inQuote = c == 0x201c;
            quoted = 0;
        } else if (inQuote && ++quoted > kLongestQuote) {
            at += length;
            continue;
        }
        if (c >= 0x80000000u || !g_unichar_isprint(c)) {
            for (std::size_t i = 0; i < length; ++i) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", (unsigned char)at[i]);
                shown += escaped;
            }
        } else {
            shown.append(at, length);
        }
        at += length;
    }
    return shown;
}

std::optional<std::string> ReadSmallFile(const std::string& file, std::size_t largest,
                                         std::string* why) {
    // Not blocking: opening a named pipe for reading waits for a writer.
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that is absent leaves *why untouched, so a caller that tests it must pass it in
        // empty.
        if (errno != ENOENT && errno != ENOTDIR)
            *why = g_strerror(errno);
        return std::nullopt;
    }
    std::string text;
    *why = ReadRegularFile(fd, largest, &text);
    close(fd);
    if (!why->empty())
        return std::nullopt;
    return text;
}

} // namespace vp
