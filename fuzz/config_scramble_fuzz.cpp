// Fuzz target: the block scrambler under any key, as files bring their own. The input is a key
// (40 bytes), a length (2 bytes: up to 2 KiB for the plain loops, or from 4 KiB in 8-byte steps
// up to 8 KiB for the block loops; larger buffers take the same paths, only slower) and bytes
// repeated to fill it. Both instruction-set variants and both ways of
// unscrambling must agree, and a scramble with a reversible key must come back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "config/scramble.h"
#include "config/scramble_variant.h"

namespace {

bool reversible(const tov::ScrambleKey& key, size_t length) {
    for (size_t i = 0; i < key.op.size(); ++i) {
        if (key.op[i] == tov::kScrambleBitStride && (key.param[i] & 1) == 0) return false;
        if (key.op[i] == tov::kScrambleByteStride &&
            std::gcd(static_cast<size_t>(key.param[i]) % length, length) != 1)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tov;
    if (size < tov::kScrambleKeySize + 2) return 0;
    const ScrambleKey key = ScrambleKey::deserialise(data);
    const size_t step = size_t{data[40]} | size_t{data[41] & 0x01u} << 8;
    const size_t length = data[41] & 0x80u ? 4096 + step * 8 + size % 8 : step * 4 + size % 4 + 1;
    const uint8_t* fill = data + 42;
    const size_t fillSize = size - 42;
    std::vector<uint8_t> plain(length);
    for (size_t i = 0; i < length; ++i)
        plain[i] = fillSize ? static_cast<uint8_t>(fill[i % fillSize] + i / fillSize) : 0;

    std::vector<uint8_t> results[2];
    const ScrambleVariant variants[2] = {ScrambleVariant::portable, ScrambleVariant::avx2};
    for (int v = 0; v < 2; ++v) {
        if (!selectScrambleVariant(variants[v])) {
            results[v] = results[0];
            continue;
        }
        std::vector<uint8_t> buffer = plain;
        if (!Scramble(key, buffer.data(), buffer.size())) std::abort();
        std::vector<uint8_t> back(length);
        if (!UnscrambleInto(key, buffer.data(), back.data(), length)) std::abort();
        std::vector<uint8_t> inPlace = buffer;
        if (!Unscramble(key, inPlace.data(), inPlace.size())) std::abort();
        if (inPlace != back) std::abort();
        if (reversible(key, length) && back != plain) std::abort();
        buffer.insert(buffer.end(), back.begin(), back.end());
        results[v] = std::move(buffer);
    }
    if (results[0] != results[1]) std::abort();
    return 0;
}
