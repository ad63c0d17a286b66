// The application as the backend runs it: its loops, the main window, and the one copy
// that runs.
#pragma once

#include "platform/gtk/window_impl.h"

#include <optional>

class CDialog;

namespace vp {

void RunModalLoop(CDialog* dialog, struct _GMainLoop* loop);
bool IsQuitting();
void OnWindowDestroyed(WindowImpl* impl);
// This start's exit code when another copy runs (it was asked to come forward).
std::optional<int> HandOverToRunningCopy();
// The main window (the launcher, or the game window during a game) comes forward.
void BringMainWindowForward();

} // namespace vp
