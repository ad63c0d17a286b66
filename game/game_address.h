// What the launcher's browser must reach to start a game, and the label the game
// window's title takes from the address.
#pragma once

#include "platform/cstring.h"

// An http or https address with "username" (case-sensitive) at index 1 or later.
bool IsGameAddress(const CString& address);

// The first label of the host of scheme://host...; previous when the address has no
// "/" before its first ".".
CString HostLabelOf(const CString& address, const CString& previous);

// The host name of scheme://[user@]host[:port]/..., in lower case; empty when there is none.
CString HostOf(const CString& address);
