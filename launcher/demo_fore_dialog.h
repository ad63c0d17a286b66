// The launcher's fore window: the login browser and the minimize and close buttons,
// laid out in skin pixels.
#pragma once

#include "controls/explorer.h"
#include "controls/png_button.h"
#include "skin/fore_dialog_base.h"

class CDemoForeDialog : public CForeDialogBase {
    DECLARE_DYNAMIC(CDemoForeDialog)

public:
    explicit CDemoForeDialog(CWnd* parent);
    ~CDemoForeDialog() override;

    void OnBackHide() override;
    void OnBackShow() override;

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    // Enter and Escape typed into the page stay with the page.
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnBnClickedMinimize();

    CExplorer m_browser;
    CPngButton m_btnMinimize;
    CPngButton m_btnClose;
    CString m_strLoginUrl;

    DECLARE_MESSAGE_MAP()
};
