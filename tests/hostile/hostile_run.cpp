/*
 * Installs a recording browser after the base setup, then lets tests read its log and open a page
 * that brings up the game window.
 */
#include "hostile/hostile_run.h"

namespace vptest::hostile {

void HostileRun::SetUp() {
    LauncherRun::SetUp();
    m_openedLog = Dirs().InstallRecordingBrowser();
}

std::vector<std::string> HostileRun::Opened() const {
    return LinesWith(ReadFile(m_openedLog), "");
}

std::optional<XWindow> HostileRun::OpenGameOn(const std::string& page) {
    Launch(page);
    // A fatal assertion ends only the function it is in, so stop here.
    if (HasFatalFailure())
        return std::nullopt;
    auto game = WaitForGameWindow();
    // Not fatal: callers must check for an empty result.
    EXPECT_TRUE(game) << "no game window for " << page << "; stderr:\n" << App().Stderr();
    return game;
}

} // namespace vptest::hostile
