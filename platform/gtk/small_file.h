// Small files of ours (settings, remembered state), read without ever waiting: a named
// pipe would block the start, a device would never end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vp {

// The text of a regular file of at most largest bytes. Nothing when there is no such
// file, or when it cannot be used, and then *why says why.
std::optional<std::string> ReadSmallFile(const std::string& file, std::size_t largest,
                                         std::string* why);

// A message about such a file fit for a terminal: bytes that are not printable UTF-8
// escaped as \xNN, and what it quotes of the file (between “ and ”) cut short.
std::string Printable(const std::string& message);

} // namespace vp
