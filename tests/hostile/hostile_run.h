// A run of the real program against a hostile page, with a stand-in for the user's
// default browser that only writes down the addresses it is given.
#pragma once

#include "faults/launcher_run.h"

namespace vptest::hostile {

using namespace faults;

class HostileRun : public LauncherRun {
protected:
    void SetUp() override;

    // The addresses the default browser was asked to open, one a line.
    std::vector<std::string> Opened() const;
    // A point of the launcher's page, away from its edges.
    Point InLoginPage() { return OnLoginPage({270, 180}); }
    // From the launcher on this page (with "username" in it) to its game window, shown.
    std::optional<XWindow> OpenGameOn(const std::string& page);

    std::filesystem::path m_openedLog;
};

} // namespace vptest::hostile
