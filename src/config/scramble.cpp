// The block scrambler's operations and the key's file form.
#include "config/scramble.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>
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
// leaves its remainder modulo 32 unchanged. Forward, result bit i takes source bit map[i]; the
// inverse puts source bit i at map[i], a later i winning where an even p maps two bits to one.
// Either way each source bit lands in fixed result bits, so a table per source byte gives the
// bits that byte contributes, and a word is four look-ups instead of 32 bit steps.
void bitStride(uint8_t* buffer, size_t words, uint32_t p, bool inverse) {
    std::array<uint32_t, 32> map{};
    for (uint32_t i = 0; i < 32; ++i) map[i] = ((i + 1) * p) % 32;
    // targets[s]: the result bits that source bit s goes to.
    std::array<uint32_t, 32> targets{};
    if (!inverse) {
        for (uint32_t i = 0; i < 32; ++i) targets[map[i]] |= 1u << i;
    } else {
        std::array<int, 32> writer{};
        writer.fill(-1);
        for (uint32_t i = 0; i < 32; ++i) writer[map[i]] = static_cast<int>(i);
        for (uint32_t d = 0; d < 32; ++d)
            if (writer[d] >= 0) targets[static_cast<uint32_t>(writer[d])] |= 1u << d;
    }
    std::array<std::array<uint32_t, 256>, 4> table{};
    for (uint32_t byte = 0; byte < 4; ++byte) {
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t bits = 0;
            for (uint32_t b = 0; b < 8; ++b)
                if (v & (1u << b)) bits |= targets[8 * byte + b];
            table[byte][v] = bits;
        }
    }
    for (size_t k = 0; k < words; ++k) {
        const uint8_t* w = buffer + 4 * k;
        putU32(buffer + 4 * k, table[0][w[0]] | table[1][w[1]] | table[2][w[2]] | table[3][w[3]]);
    }
}

// Byte i of the result is byte ((i + 1) * p) mod length of the source (or the other way round
// for the inverse). The index is stepped by p mod length, so no product can overflow.
//
// Walked in i order, j runs through the buffer in step-byte strides once per wrap, and a buffer
// larger than the cache is read step times over. The walk splits into passes between wraps, all
// of about the same length, and the passes' j values at the same position t lie within one
// step-wide row: so the pairs are visited row by row (t outer, pass inner), which reads and
// writes each row of j once while the i side advances in one sequential stream per pass.
int byteStride(uint8_t* buffer, size_t length, uint32_t p, bool inverse) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        reportOutOfMemory();
        return 0;
    }
    std::memcpy(copy.get(), buffer, length);
    const size_t step = static_cast<size_t>(p) % length;
    auto pair = [&](size_t i, size_t j) {
        if (!inverse) {
            buffer[i] = copy[j];
        } else {
            buffer[j] = copy[i];
        }
    };
    constexpr size_t kMaxPasses = 4096;
    if (step == 0 || step > kMaxPasses || length / step < 64) {
        size_t j = step;  // ((i + 1) * p) mod length for i = 0
        for (size_t i = 0; i < length; ++i) {
            pair(i, j);
            j += step;
            if (j >= length) j -= length;
        }
        return 1;
    }
    struct Pass {
        size_t i, j, count;
    };
    std::vector<Pass> passes;
    passes.reserve(step + 1);
    size_t i = 0, j = step, longest = 0;
    while (i < length) {
        const size_t count = std::min((length - j + step - 1) / step, length - i);
        passes.push_back({i, j, count});
        longest = std::max(longest, count);
        i += count;
        j = j + count * step - length;
    }
    for (size_t t = 0; t < longest; ++t) {
        const size_t row = t * step;
        for (const Pass& pass : passes) {
            if (t < pass.count) pair(pass.i + t, pass.j + row);
        }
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
