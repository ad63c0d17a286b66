// The swap of the launcher for the game window when the launcher's browser arrives at
// the game address.
#pragma once

#include "platform/com.h"

class CExplorer;

// Runs the game window on the address, when it is the game address, and returns once
// the game window has closed and the launcher is back. While a game is open another
// game address is turned away: the launcher's browser goes back from it.
void HandOffToGame(CExplorer& launcherBrowser, VARIANT* url);
