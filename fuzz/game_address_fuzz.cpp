// The game-address rules take whatever address a page navigates to.
#include "game/game_address.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += char16_t(data[i] | (data[i + 1] << 8));
    CString address(text);
    IsGameAddress(address);
    CString label = HostLabelOf(address, u"previous");
    if (label.GetLength() > address.GetLength() + 8)
        __builtin_trap();
    return 0;
}
