#include "game/hand_off.h"

#include "controls/explorer.h"
#include "game/dlg_game.h"
#include "game/game_address.h"
#include "skin/back_dialog_base.h"

#include <cstdio>

void HandOffToGame(CExplorer& launcherBrowser, VARIANT* url) {
    CString address = url && url->vt == VT_BSTR ? CString(url->bstrVal) : CString();
    if (!IsGameAddress(address))
        return;
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (!main)
        return;
    // While a game window is open it is the main window: a second game never starts,
    // and its page does not run in the hidden launcher either.
    if (!main->IsKindOf(RUNTIME_CLASS(CBackDialogBase))) {
        std::fprintf(stderr,
                     "veilpane: the sign-in page went on to %.200s while a game is open; only "
                     "one game runs at a time, so it was not opened. Close the game window to "
                     "start another.\n",
                     address.ToUtf8().c_str());
        launcherBrowser.GoBack();
        return;
    }
    DlgGame game;
    game.m_pBackWnd = main;
    main->SendMessage(WM_BACKSWITCH, BACKSWITCH_HIDE, reinterpret_cast<LPARAM>(&game));
    game.SetGameUrl(address);
    game.DoModal();
}
