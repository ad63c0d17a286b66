// The swap of the launcher for the game window when the launcher's browser arrives at
// the game address.
#pragma once

#include "platform/com.h"

// Runs the game window on the address, when it is the game address, and returns once
// the game window has closed and the launcher is back.
void HandOffToGame(VARIANT* url);
