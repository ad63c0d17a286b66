#include "platform/gtk/small_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vp {
namespace {

// Why the file cannot be used, or nothing once its text is read.
std::string ReadRegularFile(int fd, std::size_t largest, std::string* text) {
    struct stat info;
    if (fstat(fd, &info) != 0)
        return g_strerror(errno);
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
        if (text->size() > largest)
            return "larger than " + std::to_string(largest / 1024) + " KB";
    }
}

} // namespace

std::optional<std::string> ReadSmallFile(const std::string& file, std::size_t largest,
                                         std::string* why) {
    // Not blocking: opening a named pipe for reading waits for a writer.
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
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
