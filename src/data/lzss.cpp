// The LZSS coder of the data archives: decoders that copy from their own output, and the encoder.
#include "data/lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace tov {

namespace {

// The ring holds exactly the last ringSize bytes of output, preceded by zeros at the start. So a
// ring position names an output position: the one written d bytes ago, with d in 1..ringSize
// (a position equal to the write position is the byte written ringSize ago). Copying from the
// output itself therefore gives the same bytes as the ring, and output positions before the start
// stand for the zeroed ring.
inline size_t matchDistance(size_t written, uint32_t position, uint32_t base, uint32_t mask) {
    const uint32_t r = static_cast<uint32_t>((base + written) & mask);
    return static_cast<size_t>(((r - position - 1) & mask) + 1);
}

// Copies length bytes from distance bytes back, where part of the source may lie before the start.
inline void copyWithZeros(uint8_t* out, size_t written, size_t distance, size_t length) {
    for (size_t k = 0; k < length; ++k) {
        const size_t at = written + k;
        out[at] = at >= distance ? out[at - distance] : 0;
    }
}

// Copies a match that lies wholly inside the output, with room for 24 bytes of slack after it.
inline void copyFast(uint8_t* out, size_t distance, size_t length) {
    const uint8_t* from = out - distance;
    // Every chunk reads only bytes before it or ones an earlier chunk wrote, so the chunks give
    // what a byte-by-byte copy gives; bytes written past length are scratch that later output
    // overwrites before anything reads them. The longest match (18) needs all 24.
    if (distance >= 16) {
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 8);
    } else if (distance >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + 8, from + 8, 8);
        std::memcpy(out + 16, from + 16, 8);
    } else if (distance == 1) {
        std::memset(out, from[0], length);
    } else {
        for (size_t k = 0; k < length; ++k) out[k] = from[k];
    }
}

}  // namespace

bool LzssParametersValid(uint32_t ringSize, uint32_t maxMatch) {
    return ringSize != 0 && (ringSize & (ringSize - 1)) == 0 && maxMatch <= ringSize;
}

size_t LzssDecode(uint8_t* destination, size_t size, size_t packedLength, const uint8_t* source,
                  uint32_t ringSize, uint32_t maxMatch) {
    if (!LzssParametersValid(ringSize, maxMatch) || destination == nullptr) return 0;
    if (source == nullptr) packedLength = 0;
    const uint32_t mask = ringSize - 1;
    const uint32_t base = (ringSize - maxMatch) & mask;
    size_t in = 0;
    size_t t = 0;

    // Whole flag groups while the input holds a full group (1 + 8 * 2 bytes, and 7 more for the
    // wide literal copy) and the output has room for eight longest matches plus the slack of the
    // wide copies: no bounds checks inside.
    // Literals go in runs: eight bytes are copied at once and the output moves on by the run's
    // length, the bytes past it being scratch that later output overwrites before anything reads
    // them. A flag byte of eight literals (all of stored or incompressible data) is one copy.
    constexpr size_t kGroupIn = 1 + 16 + 7;
    constexpr size_t kGroupOut = 8 * 18 + 8;
    while (in + kGroupIn <= packedLength && t + kGroupOut <= size) {
        uint32_t flags = source[in++];
        if (flags == 0xFF) {
            std::memcpy(destination + t, source + in, 8);
            in += 8;
            t += 8;
            // Literal groups come in long runs (stored or incompressible data): four at a time.
            while (in + 36 + kGroupIn <= packedLength && t + 32 + kGroupOut <= size &&
                   source[in] == 0xFF && source[in + 9] == 0xFF && source[in + 18] == 0xFF &&
                   source[in + 27] == 0xFF) {
                std::memcpy(destination + t, source + in + 1, 8);
                std::memcpy(destination + t + 8, source + in + 10, 8);
                std::memcpy(destination + t + 16, source + in + 19, 8);
                std::memcpy(destination + t + 24, source + in + 28, 8);
                in += 36;
                t += 32;
            }
            continue;
        }
        int left = 8;
        for (;;) {
            // A set bit above the group's last cannot be, so the run stops there. The copy is
            // made even for a run of none: the match then overwrites it.
            const int run = std::countr_one(flags);
            std::memcpy(destination + t, source + in, 8);
            in += static_cast<size_t>(run);
            t += static_cast<size_t>(run);
            flags >>= run;
            left -= run;
            if (left == 0) break;
            const uint32_t b0 = source[in];
            const uint32_t b1 = source[in + 1];
            in += 2;
            const uint32_t position = (b0 | ((b1 & 0xF0) << 4)) & mask;
            const size_t length = (b1 & 0x0F) + 3;
            const size_t distance = matchDistance(t, position, base, mask);
            if (distance <= t) {
                copyFast(destination + t, distance, length);
            } else {
                copyWithZeros(destination, t, distance, length);
            }
            t += length;
            flags >>= 1;
            if (--left == 0) break;
        }
    }

    // The rest, with every check the format states: before a flag byte, a literal, and each byte
    // of a pair; and the output stops at size.
    uint32_t flags = 0;
    int bits = 0;
    while (t < size) {
        if (bits == 0) {
            if (in >= packedLength) break;
            flags = source[in++];
            bits = 8;
        }
        const bool literal = flags & 1;
        flags >>= 1;
        --bits;
        if (literal) {
            if (in >= packedLength) break;
            destination[t++] = source[in++];
            continue;
        }
        if (in >= packedLength) break;
        const uint32_t b0 = source[in++];
        if (in >= packedLength) break;
        const uint32_t b1 = source[in++];
        const uint32_t position = (b0 | ((b1 & 0xF0) << 4)) & mask;
        const size_t length = std::min<size_t>((b1 & 0x0F) + 3, size - t);
        copyWithZeros(destination, t, matchDistance(t, position, base, mask), length);
        t += length;
    }
    return t;
}

size_t LzssDecode(uint8_t* destination, size_t size, size_t packedLength, platform::File& file,
                  uint32_t ringSize, uint32_t maxMatch) {
    // The packed bytes are read in pieces, so a damaged length costs only what the file holds.
    constexpr size_t kPiece = 1 << 16;
    std::vector<uint8_t> packed;
    while (packed.size() < packedLength) {
        const size_t want = std::min(kPiece, packedLength - packed.size());
        const size_t at = packed.size();
        packed.resize(at + want);
        const size_t got = file.read(packed.data() + at, want);
        packed.resize(at + got);
        if (got < want) break;
    }
    return LzssDecode(destination, size, packed.size(), packed.data(), ringSize, maxMatch);
}

size_t LzssDecodeRing(uint8_t* destination, size_t size, size_t packedLength, const uint8_t* source,
                      uint32_t ringSize, uint32_t maxMatch) {
    if (!LzssParametersValid(ringSize, maxMatch) || destination == nullptr) return 0;
    if (source == nullptr) packedLength = 0;
    const uint32_t mask = ringSize - 1;
    std::vector<uint8_t> ring(ringSize, 0);
    uint32_t r = (ringSize - maxMatch) & mask;
    size_t in = 0;
    size_t out = 0;
    uint32_t flags = 0;
    int bits = 0;
    while (out < size) {
        if (bits == 0) {
            if (in >= packedLength) break;
            flags = source[in++];
            bits = 8;
        }
        const bool literal = flags & 1;
        flags >>= 1;
        --bits;
        if (literal) {
            if (in >= packedLength) break;
            const uint8_t c = source[in++];
            destination[out++] = c;
            ring[r] = c;
            r = (r + 1) & mask;
            continue;
        }
        if (in >= packedLength) break;
        const uint32_t b0 = source[in++];
        if (in >= packedLength) break;
        const uint32_t b1 = source[in++];
        const uint32_t position = b0 | ((b1 & 0xF0) << 4);
        const uint32_t length = (b1 & 0x0F) + 3;
        for (uint32_t k = 0; k < length && out < size; ++k) {
            const uint8_t c = ring[(position + k) & mask];
            destination[out++] = c;
            ring[r] = c;
            r = (r + 1) & mask;
        }
    }
    return out;
}

std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t size) {
    constexpr uint32_t kRing = kLzssRingSize;
    constexpr uint32_t kMask = kRing - 1;
    constexpr uint32_t kBase = kRing - kLzssMaxMatch;
    constexpr size_t kMinMatch = 3;
    constexpr size_t kLongest = 18;  // the 4-bit length field's limit
    constexpr size_t kWindow = kRing - 1;
    constexpr int kChainLimit = 96;
    constexpr uint32_t kHashBits = 15;

    std::vector<uint8_t> out;
    out.reserve(size + size / 8 + 16);
    if (size == 0 || data == nullptr) return out;

    std::vector<int32_t> head(size_t{1} << kHashBits, -1);
    std::vector<int32_t> prev(kRing, -1);
    auto hashAt = [&](size_t i) {
        const uint32_t v = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    size_t inserted = 0;  // every position below this is in the chains
    auto insertUpTo = [&](size_t end) {
        for (; inserted < end; ++inserted) {
            if (inserted + kMinMatch > size) continue;
            const uint32_t h = hashAt(inserted);
            prev[inserted & kMask] = head[h];
            head[h] = static_cast<int32_t>(inserted);
        }
    };
    struct Match {
        size_t length = 0;
        size_t distance = 0;
    };
    auto findMatch = [&](size_t i) {
        Match best;
        if (i + kMinMatch > size) return best;
        const size_t limit = std::min(kLongest, size - i);
        int32_t candidate = head[hashAt(i)];
        for (int chain = 0; chain < kChainLimit && candidate >= 0; ++chain) {
            const size_t c = static_cast<size_t>(candidate);
            if (c >= i || i - c > kWindow) break;
            size_t n = 0;
            while (n < limit && data[c + n] == data[i + n]) ++n;
            if (n > best.length) {
                best.length = n;
                best.distance = i - c;
                if (n == limit) break;
            }
            candidate = prev[c & kMask];
        }
        if (best.length < kMinMatch) best.length = 0;
        return best;
    };

    size_t flagAt = 0;
    int bit = 8;
    auto beginItem = [&]() {
        if (bit == 8) {
            flagAt = out.size();
            out.push_back(0);
            bit = 0;
        }
    };
    size_t i = 0;
    while (i < size) {
        insertUpTo(i);
        Match m = findMatch(i);
        if (m.length > 0 && m.length < kLongest && i + 1 < size) {
            // One step of lazy evaluation: a longer match at the next byte wins over this one.
            insertUpTo(i + 1);
            const Match next = findMatch(i + 1);
            if (next.length > m.length) m.length = 0;
        }
        beginItem();
        if (m.length == 0) {
            out[flagAt] |= static_cast<uint8_t>(1u << bit);
            out.push_back(data[i]);
            ++i;
        } else {
            const uint32_t position = (kBase + static_cast<uint32_t>(i - m.distance)) & kMask;
            out.push_back(static_cast<uint8_t>(position & 0xFF));
            out.push_back(static_cast<uint8_t>(((position >> 8) << 4) | (m.length - kMinMatch)));
            i += m.length;
        }
        ++bit;
    }
    return out;
}

}  // namespace tov
