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
