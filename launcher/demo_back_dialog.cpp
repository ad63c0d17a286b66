/*
 * Supplies what the launcher's back window adds to its base: the choice of fore window.
 */
#include "launcher/demo_back_dialog.h"

#include "launcher/demo_fore_dialog.h"

IMPLEMENT_DYNAMIC(CDemoBackDialog, CBackDialogBase)

BEGIN_MESSAGE_MAP(CDemoBackDialog, CBackDialogBase)
END_MESSAGE_MAP()

CForeDialogBase* CDemoBackDialog::CreateForeDialog() {
    return new CDemoForeDialog(this);
}
