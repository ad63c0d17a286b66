/*
 * Points a Wine prefix's WebBrowser class at a chosen DLL by running Wine's own command-line
 * tools, and reads back what that control logged. Registering and unregistering are the same
 * registry write with a different server path, and a failed tool run comes back as false with its
 * text in why. The log's path reaches the control through the environment, so StandInEnvironment
 * and ReadStandInLog must be given the same file.
 */
#include "standin_prefix.h"

#include <sstream>

namespace vptest {

namespace fs = std::filesystem;

namespace {

// The 32-bit view of the key (Software\Classes\Wow6432Node\CLSID in a 64-bit prefix).
// Wine reads no per-user registration of this class.
constexpr const char* kServerKey =
    "HKLM\\Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";
// Where Wine's own control is registered in a new prefix.
constexpr const char* kWineBrowser = "C:\\windows\\system32\\ieframe.dll";

bool RunWineTool(const fs::path& prefix, std::vector<std::string> argv, std::string* why) {
    Environment env{
        {"WINEPREFIX", prefix.string()}, {"WINEDEBUG", "-all"}, {"DISPLAY", std::nullopt}};
    // Joined now for the error text, because argv is moved into the process below.
    std::string command;
    for (const std::string& arg : argv)
        command += (command.empty() ? "" : " ") + arg;
    Process tool(std::move(argv), env);
    std::optional<int> code = tool.WaitForExit(60s);
    // After a timeout code is empty, which does not equal 0 either, so it falls through to the
    // failure text.
    if (code == 0)
        return true;
    if (!code)
        tool.Kill();
    *why = command + (code ? " failed with " + std::to_string(*code) : " did not end") + ": " +
           tool.Stderr();
    return false;
}

bool SetServer(const fs::path& prefix, const std::string& server, std::string* why) {
    // The wait comes last: wineserver saves the registry as it ends.
    return RunWineTool(prefix,
                       {"wine", "reg", "add", kServerKey, "/ve", "/d", server, "/f", "/reg:32"},
                       why) &&
           RunWineTool(prefix,
                       {"wine", "reg", "add", kServerKey, "/v", "ThreadingModel", "/d", "Apartment",
                        "/f", "/reg:32"},
                       why) &&
           RunWineTool(prefix, {"wineserver", "-w"}, why);
}

} // namespace

std::string WindowsPath(const fs::path& path) {
    // /tmp/x/../a.log becomes Z:\tmp\a.log.
    std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

bool RegisterStandInBrowser(const fs::path& prefix, const fs::path& dll, std::string* why) {
    if (!fs::exists(dll)) {
        *why = dll.string() + " is missing: build it with scripts/build-windows";
        return false;
    }
    return SetServer(prefix, WindowsPath(dll), why);
}

bool UnregisterStandInBrowser(const fs::path& prefix, std::string* why) {
    return SetServer(prefix, kWineBrowser, why);
}

Environment StandInEnvironment(const fs::path& log, const std::string& submitUrl) {
    Environment env{{"VEILPANE_STANDIN_LOG", WindowsPath(log)}};
    if (!submitUrl.empty())
        env["VEILPANE_STANDIN_SUBMIT_URL"] = submitUrl;
    return env;
}

std::vector<std::string> ReadStandInLog(const fs::path& log) {
    // Controls count from 1, which leaves 0 free to mean all of them.
    return ReadStandInLog(log, 0);
}

// Each line is "<control> <event>".
std::vector<std::string> ReadStandInLog(const fs::path& log, int control) {
    std::vector<std::string> events;
    std::istringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        // "12 focus account" splits at the first space into 12 and "focus account". The whole
        // number is compared, so control 1 does not match it.
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        if (control == 0 || line.compare(0, space, std::to_string(control)) == 0)
            events.push_back(line.substr(space + 1));
    }
    return events;
}

} // namespace vptest
