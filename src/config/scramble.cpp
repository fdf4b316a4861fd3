// The block scrambler's operations and the key's file form.
#include "config/scramble.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/byte_order.h"
#include "base/host.h"

namespace tov {

namespace {

void xorWords(uint8_t* buffer, size_t words, uint32_t p) {
    for (size_t i = 0; i < words; ++i) putU32(buffer + 4 * i, getU32(buffer + 4 * i) ^ p);
}

void chainXor(uint8_t* buffer, size_t words, uint32_t p) {
    uint32_t v = p;
    for (size_t i = 0; i < words; ++i) {
        v ^= getU32(buffer + 4 * i);
        putU32(buffer + 4 * i, v);
    }
}

void unchainXor(uint8_t* buffer, size_t words, uint32_t p) {
    uint32_t v = p;
    for (size_t i = 0; i < words; ++i) {
        uint32_t old = getU32(buffer + 4 * i);
        putU32(buffer + 4 * i, old ^ v);
        v = old;
    }
}

// Source bit of each result bit: ((i + 1) * p) mod 32. The product is taken modulo 2^32, which
// leaves its remainder modulo 32 unchanged.
void bitStride(uint8_t* buffer, size_t words, uint32_t p, bool inverse) {
    std::array<uint32_t, 32> map{};
    for (uint32_t i = 0; i < 32; ++i) map[i] = ((i + 1) * p) % 32;
    for (size_t k = 0; k < words; ++k) {
        uint32_t source = getU32(buffer + 4 * k);
        uint32_t result = 0;
        for (uint32_t i = 0; i < 32; ++i) {
            if (!inverse) {
                result |= ((source >> map[i]) & 1u) << i;
            } else {
                uint32_t bit = (source >> i) & 1u;
                result = (result & ~(1u << map[i])) | (bit << map[i]);
            }
        }
        putU32(buffer + 4 * k, result);
    }
}

// Byte i of the result is byte ((i + 1) * p) mod length of the source (or the other way round
// for the inverse). The index is stepped by p mod length, so no product can overflow.
int byteStride(uint8_t* buffer, size_t length, uint32_t p, bool inverse) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        reportOutOfMemory();
        return 0;
    }
    std::memcpy(copy.get(), buffer, length);
    const size_t step = static_cast<size_t>(p) % length;
    size_t j = step;  // ((i + 1) * p) mod length for i = 0
    for (size_t i = 0; i < length; ++i) {
        if (!inverse) {
            buffer[i] = copy[j];
        } else {
            buffer[j] = copy[i];
        }
        j += step;
        if (j >= length) j -= length;
    }
    return 1;
}

int apply(uint8_t code, uint32_t p, uint8_t* buffer, size_t length, bool inverse) {
    const size_t words = length / 4;
    switch (code) {
        case kScrambleXor:
            xorWords(buffer, words, p);
            return 1;
        case kScrambleChainXor:
            if (inverse) {
                unchainXor(buffer, words, p);
            } else {
                chainXor(buffer, words, p);
            }
            return 1;
        case kScrambleBitStride:
            bitStride(buffer, words, p, inverse);
            return 1;
        case kScrambleByteStride:
            return byteStride(buffer, length, p, inverse);
        default:
            return 1;
    }
}

}  // namespace

void ScrambleKey::serialise(uint8_t* out) const {
    std::memcpy(out, op.data(), op.size());
    for (size_t i = 0; i < param.size(); ++i) putU32(out + 8 + 4 * i, param[i]);
}

ScrambleKey ScrambleKey::deserialise(const uint8_t* in) {
    ScrambleKey key;
    std::memcpy(key.op.data(), in, key.op.size());
    for (size_t i = 0; i < key.param.size(); ++i) key.param[i] = getU32(in + 8 + 4 * i);
    return key;
}

int Scramble(const ScrambleKey& key, uint8_t* buffer, size_t length) {
    if (!buffer || length == 0) return 1;
    for (size_t i = 0; i < key.op.size(); ++i) {
        if (!apply(key.op[i], key.param[i], buffer, length, false)) return 0;
    }
    return 1;
}

int Unscramble(const ScrambleKey& key, uint8_t* buffer, size_t length) {
    if (!buffer || length == 0) return 1;
    for (size_t i = key.op.size(); i-- > 0;) {
        if (!apply(key.op[i], key.param[i], buffer, length, true)) return 0;
    }
    return 1;
}

}  // namespace tov
