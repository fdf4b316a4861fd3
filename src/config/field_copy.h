// Copying texts into fixed-size fields without running past them or splitting a character.
#pragma once

#include <cstddef>

namespace tov {

// Zeroes all size bytes of out, then copies at most size - 1 bytes of the length bytes of src
// (stopping at a zero byte), never ending inside a double-byte character; the copy stays
// zero-terminated. Returns the bytes copied. size 0 copies nothing.
size_t copyField(char* out, size_t size, const char* src, size_t length);

// copyField of a zero-terminated text (null copies nothing and leaves out zeroed).
size_t copyFieldText(char* out, size_t size, const char* src);

// ASCII-case-blind test that text begins with word (text may be shorter; it ends at its zero).
bool startsWithNoCase(const char* text, const char* word);

// ASCII-case-blind equality of two whole zero-terminated texts.
bool equalsNoCase(const char* a, const char* b);

}  // namespace tov
