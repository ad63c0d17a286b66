// The push button control. Its default processing is ours: capture on press, a
// pressed look, BN_CLICKED to the parent on a release inside, Space clicks it.
#pragma once

#include "platform/window.h"

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

public:
    virtual void DrawItem(DRAWITEMSTRUCT*) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
