// The stand-in browser control (tests/wine/standin) in a Wine prefix: registered in
// place of Wine's own WebBrowser, which shows nothing without an HTML engine, and the
// log it keeps of what its host did to it.
#pragma once

#include "support/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vptest {

// The path Wine gives a Linux file: drive Z: is the root ("Z:\tmp\a.log").
std::string WindowsPath(const std::filesystem::path& path);

// Makes dll the prefix's WebBrowser control for 32-bit programs, as often as asked.
// Waits for the prefix's wineserver to end, so nothing may be running in the prefix.
bool RegisterStandInBrowser(const std::filesystem::path& prefix, const std::filesystem::path& dll,
                            std::string* why);
// Gives the WebBrowser back to Wine's own control.
bool UnregisterStandInBrowser(const std::filesystem::path& prefix, std::string* why);

// What a program run in the prefix needs for the stand-in to log to log (a Linux path),
// and, when given, the address its form's Sign in goes to ("{account}" there becomes
// the account field's text).
Environment StandInEnvironment(const std::filesystem::path& log, const std::string& submitUrl = {});

// The events logged so far, one a line ("Navigate http://..."), of every control or of
// one: the process's first control is 1, its second 2.
std::vector<std::string> ReadStandInLog(const std::filesystem::path& log);
std::vector<std::string> ReadStandInLog(const std::filesystem::path& log, int control);

} // namespace vptest
