// The block scrambler: the keyed, reversible byte transform of the engine's own file formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tov {

// Bytes of a serialised key: eight operation codes, then eight 32-bit little-endian parameters.
inline constexpr size_t kScrambleKeySize = 40;

// Operation codes; any other code does nothing.
inline constexpr uint8_t kScrambleXor = 1;         // every whole word xor the parameter
inline constexpr uint8_t kScrambleChainXor = 2;    // running xor over the whole words
inline constexpr uint8_t kScrambleBitStride = 4;   // bit permutation inside each whole word
inline constexpr uint8_t kScrambleByteStride = 8;  // byte permutation over the whole buffer

struct ScrambleKey {
    std::array<uint8_t, 8> op{};
    std::array<uint32_t, 8> param{};  // param[i] belongs to op[i]

    // Writes the 40-byte file form to out (which must hold kScrambleKeySize bytes).
    void serialise(uint8_t* out) const;
    // Reads the 40-byte file form from in (which must hold kScrambleKeySize bytes).
    static ScrambleKey deserialise(const uint8_t* in);

    bool operator==(const ScrambleKey&) const = default;
};
static_assert(sizeof(ScrambleKey::op) + sizeof(ScrambleKey::param) == kScrambleKeySize);

// Applies op[0] .. op[7] in place. Codes 1, 2 and 4 work on the whole little-endian 32-bit words
// (the last length % 4 bytes are left alone); code 8 on all length bytes. Codes 4 and 8 are only
// reversible when the parameter is odd (4) or shares no factor with length (8); other parameters
// are applied as given. Returns 1, or 0 with host().fatalError = 1 when the working memory (the
// temporary copy that code 8 needs; tables for a large buffer) cannot be allocated (the buffer
// then holds the operations applied before it). A null buffer or length 0 does nothing and
// returns 1.
int Scramble(const ScrambleKey& key, uint8_t* buffer, size_t length);

// The inverse: the inverse operations from op[7] down to op[0]. Same contract as Scramble.
int Unscramble(const ScrambleKey& key, uint8_t* buffer, size_t length);

// Unscramble with the result written to out (length bytes that do not overlap in), in left as
// it is: a large buffer then needs no copy of its own. Same contract as Unscramble otherwise
// (a null in or out does nothing and returns 1).
int UnscrambleInto(const ScrambleKey& key, const uint8_t* in, uint8_t* out, size_t length);

}  // namespace tov
