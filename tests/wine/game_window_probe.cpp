// A Windows program of the Wine tests: the game window opened straight away at the
// address given, as the hand-off opens it once the sign-in page has loaded, which no
// page under Wine does. The program's application object stays unstarted.
#include "game/dlg_game.h"
#include "platform/gdiplus.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    AfxEnableControlContainer();
    Gdiplus::ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    {
        DlgGame game;
        game.SetGameUrl(CString::FromUtf8(argv[1]));
        game.DoModal();
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
