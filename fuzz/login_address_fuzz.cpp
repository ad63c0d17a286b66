// The sign-in address setting comes from a file the user edits.
#include "launcher/login_address.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CString configured = CString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    CString fallback = u"http://localhost:47810/client_login.html";
    std::string complaint;
    CString chosen = ChooseLoginAddress(configured, fallback, &complaint);
    bool web = chosen.Find(u"http://") == 0 || chosen.Find(u"https://") == 0;
    if (!web)
        __builtin_trap();
    return 0;
}
