// The launcher's back window.
#pragma once

#include "skin/back_dialog_base.h"

class CDemoBackDialog : public CBackDialogBase {
    DECLARE_DYNAMIC(CDemoBackDialog)

public:
    // Each call allocates a new window, with this object as its parent.
    CForeDialogBase* CreateForeDialog() override;

    DECLARE_MESSAGE_MAP()
};
