#include "game/hand_off.h"

#include "game/dlg_game.h"
#include "game/game_address.h"
#include "skin/back_dialog_base.h"

void HandOffToGame(VARIANT* url) {
    CString address = url && url->vt == VT_BSTR ? CString(url->bstrVal) : CString();
    if (!IsGameAddress(address))
        return;
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    // While a game window is open it is the main window: a second game never starts.
    if (!main || !main->IsKindOf(RUNTIME_CLASS(CBackDialogBase)))
        return;
    DlgGame game;
    game.m_pBackWnd = main;
    main->SendMessage(WM_BACKSWITCH, BACKSWITCH_HIDE, reinterpret_cast<LPARAM>(&game));
    game.SetGameUrl(address);
    game.DoModal();
}
