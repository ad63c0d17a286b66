/*
 * Works on addresses by plain text search: one test decides whether a game starts, and two cuts
 * supply the window title's label and the key for the remembered zoom.
 */
#include "game/game_address.h"

bool IsGameAddress(const CString& address) {
    bool web = address.Find(u"http://") == 0 || address.Find(u"https://") == 0;
    return web && address.Find(u"username") >= 1;
}

CString HostLabelOf(const CString& address, const CString& previous) {
    int dot = address.Find(u'.');
    CString left = dot > 0 ? address.Left(dot) : CString();
    int slash = left.Find(u'/');
    int count = left.GetLength() - slash - 2;
    CString candidate = count > 0 ? left.Right(count) : CString();
    return slash > 0 ? candidate : previous;
}

CString HostOf(const CString& address) {
    int start = address.Find(u"://");
    if (start < 0)
        return CString();
    std::u16string host = address.Str().substr(size_t(start) + 3);
    host = host.substr(0, host.find_first_of(u"/?#"));
    if (size_t at = host.rfind(u'@'); at != std::u16string::npos)
        host = host.substr(at + 1);
    if (size_t colon = host.rfind(u':');
        colon != std::u16string::npos && host.find(u']') == std::u16string::npos)
        host = host.substr(0, colon);
    for (char16_t& c : host) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    return CString(host);
}
