/*
 * Answers every request for an ActiveX control with null, creating nothing.
 */
#include "platform/gtk/window_impl.h"

namespace vp {
WindowImpl* CreateActiveXControl(WindowImpl*, UINT, const char*, int, int, int, int, DWORD) {
    return nullptr;
}
} // namespace vp
