/*
 * Picks the sign-in address from the user's setting or the address built into the program.
 * LoginPageAddress reads the setting, and ChooseLoginAddress accepts it, tidies its scheme or
 * falls back with a complaint, which is then printed to stderr.
 */
#include "launcher/login_address.h"

#include "platform/app.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#ifndef VEILPANE_LOGIN_URL
#error "VEILPANE_LOGIN_URL must be set by the build"
#endif

namespace {

bool IsWebAddress(const CString& address) {
    std::string text = address.ToUtf8();
    for (const char* scheme : {"http://", "https://"}) {
        std::string prefix = scheme;
        // Schemes are case-insensitive: HTTP:// is http://.
        if (text.size() > prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), text.begin(),
                       [](char a, char b) { return a == std::tolower((unsigned char)b); }))
            return text.find_first_of(" \t\r\n") == std::string::npos;
    }
    return false;
}

} // namespace

CString ChooseLoginAddress(const CString& configured, const CString& fallback,
                           std::string* complaint) {
    // A missing setting is no mistake, so the fallback is used without a complaint.
    if (configured.IsEmpty())
        return fallback;
    if (IsWebAddress(configured)) {
        // Written as every browser writes it back, so that the address compares as itself.
        std::string text = configured.ToUtf8();
        for (size_t i = 0; i < text.size() && text[i] != ':'; ++i)
            text[i] = char(std::tolower((unsigned char)text[i]));
        return CString::FromUtf8(text);
    }
    if (complaint)
        *complaint = "login_url \"" + configured.ToUtf8() +
                     "\" is not an http or https address; using " + fallback.ToUtf8();
    return fallback;
}

CString LoginPageAddress() {
    CString fallback = CString::FromUtf8(VEILPANE_LOGIN_URL);
    CString configured = AfxGetApp()->GetProfileString(u"platform", u"login_url", u"");
    std::string complaint;
    CString address = ChooseLoginAddress(configured, fallback, &complaint);
    if (!complaint.empty())
        std::fprintf(stderr, "veilpane: %s (fix it in veilpane/veilpane.conf)\n",
                     complaint.c_str());
    return address;
}
