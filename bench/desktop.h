// What the benchmark needs of its desktop beyond the tests' X client: the window
// manager's client list with what a round looks at, a root of one colour, and a key
// pressed and released apart.
#pragma once

#include "support/x_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vpbench {

struct WindowInfo {
    vptest::XWindow id = 0;
    std::string title; // _NET_WM_NAME, else WM_NAME
    std::string cls;   // WM_CLASS's class
    bool viewable = false;
    int x = 0, y = 0; // on the root
    int width = 0, height = 0;
};

// The windows in the window manager's _NET_CLIENT_LIST, in its order.
std::vector<WindowInfo> Clients(const vptest::XClient& x);

// A solid root, also announced as a pixmap so that a compositor paints it.
void FillRoot(const vptest::XClient& x, uint32_t rgb);

// Sends a key press or release through XTest and waits until the server has it.
void FakeKey(const vptest::XClient& x, vptest::XKeySym key, bool press);

// Letters and digits: enough for an account name and a password.
void Type(const vptest::XClient& x, const std::string& text);

} // namespace vpbench
