// Dialogs from templates: modal with a nested main loop, or modeless.
#pragma once

#include "platform/window.h"

struct DialogTemplate;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Attaches a member object to the dialog's control with this number.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual std::intptr_t DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT GetTemplateId() const { return m_nIDTemplate; }
    bool IsModal() const { return m_bModal; }

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    friend struct WindowImpl;
    // Its template, or a line on standard error saying that it is missing; then the window.
    bool CreateFromTemplate(CWnd* owner, bool modal);
    // The backend's: the window and its controls as the template describes them.
    bool CreateFromTemplate(const DialogTemplate& dialog, CWnd* owner, bool modal);
    // The backend's part of DoModal: no loop starts once the application is quitting; a
    // loop runs until EndModalLoop or until the dialog goes.
    static bool CanRunModalLoop();
    void RunModalLoop();
    void EndModalLoop();

    bool m_bModal = false;
    int m_nModalResult = -1;
    // The backend's nested loop while DoModal runs.
    struct ModalLoop* m_pModalLoop = nullptr;
};
