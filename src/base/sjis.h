// The code page 932 (Shift-JIS) lead-byte test that every scan of engine text relies on.
#pragma once

#include <cstdint>

namespace tov {

// True when b can start a double-byte character of code page 932 (0x81-0x9F, 0xE0-0xFC).
// A fixed table of our own: the result never depends on a locale or the host's code page.
constexpr bool isLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace tov
