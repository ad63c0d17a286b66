// Memory blocks are the system's own.
#include "platform/com.h"
#include "platform/win32/bridge.h"

// Passes global memory calls straight to the native layer, so flags, sizes, null blocks and
// failures are treated as they are there; handles are merely cast.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    return static_cast<HGLOBAL>(native::GlobalAllocate(flags, bytes));
}

void* GlobalLock(HGLOBAL block) {
    return native::GlobalLockBlock(block);
}

BOOL GlobalUnlock(HGLOBAL block) {
    return native::GlobalUnlockBlock(block);
}

std::size_t GlobalSize(HGLOBAL block) {
    return native::GlobalBlockSize(block);
}

HGLOBAL GlobalFree(HGLOBAL block) {
    return static_cast<HGLOBAL>(native::GlobalFreeBlock(block));
}
