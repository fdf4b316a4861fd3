// Copying texts into fixed-size fields without running past them or splitting a character.
#include "config/field_copy.h"

#include <cstdint>
#include <cstring>

#include "base/sjis.h"

namespace tov {

namespace {
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

size_t copyField(char* out, size_t size, const char* src, size_t length) {
    if (size == 0) return 0;
    // Clearing comes before the null test, so a null src still leaves an empty text; src must not
    // overlap out, or it would be erased before it is read.
    std::memset(out, 0, size);
    if (!src) return 0;
    size_t n = 0;
    while (n < length && src[n] != 0) {
        const bool pair =
            isLeadByte(static_cast<uint8_t>(src[n])) && n + 1 < length && src[n + 1] != 0;
        const size_t width = pair ? 2 : 1;
        // Stops before a character that would not fit beside the zero: with size 4, two single
        // bytes and then a pair give 2 + 2 > 3, so 2 bytes are copied.
        if (n + width > size - 1) break;
        n += width;
    }
    std::memcpy(out, src, n);
    return n;
}

size_t copyFieldText(char* out, size_t size, const char* src) {
    return copyField(out, size, src, src ? std::strlen(src) : 0);
}

bool startsWithNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (*text == 0 || lowerAscii(*text) != lowerAscii(*word)) return false;
    }
    return true;
}

bool equalsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    }
    // The loop ends when either text does, so a mere prefix compares unequal here.
    return *a == *b;
}

}  // namespace tov
