#include "hostile/hostile_run.h"

#include <sys/stat.h>

#include <sstream>

namespace vptest::hostile {

void HostileRun::SetUp() {
    LauncherRun::SetUp();
    m_openedLog = Dirs().Home() / "opened.txt";
    std::filesystem::path script = Dirs().Home() / "record-address";
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_openedLog.string() + "'\n");
    chmod(script.c_str(), 0755);
    WriteFile(Dirs().DataHome() / "applications" / "vptest-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    WriteFile(Dirs().ConfigHome() / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=vptest-browser.desktop\n"
              "x-scheme-handler/https=vptest-browser.desktop\n");
}

std::vector<std::string> HostileRun::Opened() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_openedLog));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::optional<XWindow> HostileRun::OpenGameOn(const std::string& page) {
    Launch(page);
    if (HasFatalFailure())
        return std::nullopt;
    auto game = WaitForGameWindow();
    EXPECT_TRUE(game) << "no game window for " << page << "; stderr:\n" << App().Stderr();
    return game;
}

} // namespace vptest::hostile
