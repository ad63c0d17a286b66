// Memory blocks, each a piece of the heap with its size.
#include "platform/com.h"

#include <cstdlib>

struct GlobalBlock {
    void* data;
    std::size_t size;
};

// Zero bytes still allocate one, so the data pointer is not null, while GlobalSize reports 0. The
// memory is zeroed whatever the flags say.
HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
    void* data = std::calloc(bytes ? bytes : 1, 1);
    return data ? new GlobalBlock{data, bytes} : nullptr;
}

// Blocks never move, so locking keeps no count.
void* GlobalLock(HGLOBAL block) {
    return block ? block->data : nullptr;
}
BOOL GlobalUnlock(HGLOBAL block) {
    return block != nullptr;
}
std::size_t GlobalSize(HGLOBAL block) {
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block) {
        std::free(block->data);
        delete block;
    }
    return nullptr;
}
