// The LZSS coder of the data archives: the decoder (memory and stream forms) and our encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tov {

namespace platform {
class File;
}

// The stream layout: a flag byte whose bits, least significant first, say what follows (1: one
// literal byte; 0: a pair b0 b1 naming ring position b0 | (b1 & 0xF0) << 4 and length
// (b1 & 0x0F) + 3). The ring of ringSize bytes starts all zero with its write position at
// ringSize - maxMatch. Decoding ends when the packed bytes are used up.

// The ring size and maximum match our encoder writes (and every archive we know of uses).
inline constexpr uint16_t kLzssRingSize = 4096;
inline constexpr uint16_t kLzssMaxMatch = 18;

// True when a stream with these parameters can be decoded: ringSize a power of two (a 12-bit
// position is taken modulo it) and maxMatch not above it. A maxMatch of 0 is accepted here (the
// write position then starts at 0); callers treat 0 as "stored" before asking.
bool LzssParametersValid(uint32_t ringSize, uint32_t maxMatch);

// The memory form. Decodes packedLength bytes of source into destination, which has room for
// exactly size bytes; nothing is ever written past destination + size. Returns the number of bytes
// produced (a well-formed stream gives exactly size; a damaged one may give fewer, or stop at size
// with input left over). Invalid parameters produce nothing (returns 0). Positions the stream
// names before any output filled them read as 0. Bytes of destination past the count returned are
// unspecified.
size_t LzssDecode(uint8_t* destination, size_t size, size_t packedLength, const uint8_t* source,
                  uint32_t ringSize, uint32_t maxMatch);

// The stream form: reads packedLength bytes from the file's current position (fewer when the file
// ends first) and decodes them as above. The file is left just after the bytes consumed, so that a
// following stream can be read on from there. Memory taken is bounded by the bytes the file really
// holds, never by packedLength alone. Returns the bytes produced.
size_t LzssDecode(uint8_t* destination, size_t size, size_t packedLength, platform::File& file,
                  uint32_t ringSize, uint32_t maxMatch);

// The straightforward ring decoder: the reference that LzssDecode must match byte for byte on
// every stream (tests and benchmarks compare against it). Same contract as the memory form.
size_t LzssDecodeRing(uint8_t* destination, size_t size, size_t packedLength, const uint8_t* source,
                      uint32_t ringSize, uint32_t maxMatch);

// Our encoder: ring kLzssRingSize, maximum match kLzssMaxMatch, a hash-chain matcher with one step
// of lazy evaluation. The result decodes with those parameters to exactly the input.
std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t size);

}  // namespace tov
