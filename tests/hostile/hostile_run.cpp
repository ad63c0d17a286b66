#include "hostile/hostile_run.h"

#include <sstream>

namespace vptest::hostile {

void HostileRun::SetUp() {
    LauncherRun::SetUp();
    m_openedLog = Dirs().InstallRecordingBrowser();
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
