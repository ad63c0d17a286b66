// Shows the browser test dialog with the login browser on the address given, and
// writes each event of its browsers to standard output, one line each. Ends when the
// dialog is closed.
#include "browser/browser_dialog.h"
#include "support/in_process.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
        return 2;
    }
    if (!vptest::StartToolkit()) {
        std::fprintf(stderr, "browser fixture: cannot open the X display\n");
        return 1;
    }
    vptest::StartImageDecoding();
    std::u16string address = Utf16(argv[1]);
    CBrowserTestDialog dialog;
    dialog.m_log.m_onChange = [](const BrowserEvent& e) {
        std::printf("event %s\n", ToString(e).c_str());
        std::fflush(stdout);
    };
    dialog.m_onInit = [&](CBrowserTestDialog& d) {
        d.m_login.Navigate(address.c_str(), nullptr, nullptr, nullptr, nullptr);
    };
    dialog.DoModal();
    std::printf("closed\n");
    return 0;
}
