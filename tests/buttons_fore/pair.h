// The fixture pair on a desktop of the test process's own: Xvfb with openbox and
// xcompmgr, GTK started on it in-process. The pair runs modally on the main thread as
// the launcher runs it; a test's script runs meanwhile on a thread of its own, with
// real input and screen reads over the test's own X connection.
#pragma once

#include "buttons_fore/fixture.h"
#include "support/in_process.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vptest {

// Started on first use; one per process.
XSession& Desktop();
// Closes GTK's display, then stops the session; main calls it after the tests.
void CloseDesktop();

// Requests a pager makes of the window manager.
void MoveByWindowManager(XClient& x, XWindow w, int left, int top);

class PairTest : public testing::Test {
public:
    // Where the pair is put before a script runs, unless the test looks at start-up.
    static constexpr int kSettledX = 240, kSettledY = 160;

    // Shows the pair, runs script once both windows are on screen and the fore window
    // covers the back at the settled place, then closes the pair unless the script
    // already did. Returns what the back window's DoModal returned.
    std::intptr_t RunPair(const std::function<void()>& script, FixtureOptions options = {});

    XClient& X() { return Desktop().X(); }
    FixtureBack& Back() { return *m_back; }
    FixtureFore& Fore() { return *m_back->Fore(); }
    XWindow BackWindow() const { return m_backWindow; }
    XWindow ForeWindow() const { return m_foreWindow; }
    Rect BackRect();
    Rect ForeRect();
    std::string DescribePair();

    // The fore window exactly over the back, and the back at expected if given.
    bool WaitForCover(const Rect* expected = nullptr);
    // The back window's modal loop has returned.
    bool Ended() const { return m_run.Ended(); }

protected:
    // False: the script starts from the pair as it came up.
    bool m_settle = true;

private:
    bool FindWindows();

    std::unique_ptr<FixtureBack> m_back;
    XWindow m_backWindow = 0;
    XWindow m_foreWindow = 0;
    ModalRun m_run;
};

} // namespace vptest
