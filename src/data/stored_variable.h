// Variables as the engine's files store them: a 64-byte name, the value's type, and a 32-bit
// value or a counted text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tov {

inline constexpr uint32_t kStoredText = 16;

struct StoredVariable {
    std::string name;  // at most 63 bytes
    uint32_t type = 0;
    uint32_t word = 0;  // every type but text: the first 32 bits of the payload
    std::string text;   // type 16
};

// Appends the stored form: name (64, zero-padded), type (u32), then a u32 length and the text
// for type 16 or the one u32 word for any other type.
void AppendStoredVariable(const StoredVariable& variable, std::vector<uint8_t>& out);

// Reads one stored variable at *at; false (and *at unchanged) when the bytes are short, the
// name has no terminating zero in its field, or a text length runs past the end.
bool ReadStoredVariable(const uint8_t* bytes, size_t length, size_t* at, StoredVariable* out);

}  // namespace tov
