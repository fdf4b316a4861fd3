// Little-endian reads and writes of the fixed-size records of the engine's files.
#pragma once

#include <cstdint>
#include <cstring>

namespace tov {

inline uint16_t getU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t getI32(const uint8_t* p) {
    return static_cast<int32_t>(getU32(p));
}
inline uint64_t getU64(const uint8_t* p) {
    return static_cast<uint64_t>(getU32(p)) | (static_cast<uint64_t>(getU32(p + 4)) << 32);
}

inline void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putI32(uint8_t* p, int32_t v) {
    putU32(p, static_cast<uint32_t>(v));
}
inline void putU64(uint8_t* p, uint64_t v) {
    putU32(p, static_cast<uint32_t>(v));
    putU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Copies a zero-terminated name into a fixed field of size bytes, cut to size - 1 bytes and
// zero-padded, so the field is always terminated.
inline void putName(uint8_t* field, size_t size, const char* name) {
    std::memset(field, 0, size);
    if (name) {
        size_t n = 0;
        while (n + 1 < size && name[n] != 0) ++n;
        std::memcpy(field, name, n);
    }
}
// Reads a fixed name field into out (size bytes), forcing the terminator a damaged file may lack.
inline void getName(char* out, size_t size, const uint8_t* field) {
    std::memcpy(out, field, size);
    out[size - 1] = 0;
}

}  // namespace tov
