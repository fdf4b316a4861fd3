// The system data file: its layout, its key and its padding.
#include "data/system_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/byte_order.h"
#include "base/host.h"
#include "config/scramble.h"
#include "data/data_index.h"

namespace tov {

namespace {

// The tag text is 14 characters long, so a written header keeps two zero bytes behind it, and
// ParseVersionTag stops its number at the first of them.
constexpr size_t kTagSize = 16;
constexpr size_t kHeaderSize = kTagSize + kScrambleKeySize;
// The fixed parts of the key and the padding (other values than the save files').
constexpr uint32_t kBitStride = 11;
constexpr uint32_t kByteStride = 107;  // a prime: the padded length is never a multiple of it
// The encoder lengthens the payload by four bytes at a time until this mask finds a set bit in the
// length. For example, 64 & 0x1C is 0, so 64 grows to 68, where 68 & 0x1C is 4.
constexpr uint32_t kPadMask = 0x1C;
constexpr uint32_t kFiller = 0x6D2B95E3;

}  // namespace

const char* systemDataErrorText(SystemDataError error) {
    switch (error) {
        case SystemDataError::Short:
            return "the file is too short";
        case SystemDataError::BadTag:
            return "the file does not begin with a system data tag";
        case SystemDataError::BadIndex:
            return "the data index in the file is damaged";
        case SystemDataError::BadVariable:
            return "a system variable in the file is damaged";
        case SystemDataError::NoMemory:
            return "there was not enough memory to read the file";
    }
    return "unknown error";
}

// The ten-byte minimum covers both prefix comparisons (3 + 7 bytes). Dots carry no weight, so
// "1.2" gives 12 while "1.20" gives 120. A tag without digits gives 0 like a text that is no tag,
// but only the former sets *end.
uint32_t ParseVersionTag(const char* text, size_t length, size_t* end) {
    if (!text || length < 10) return 0;
    if (std::memcmp(text, "TOV", 3) != 0 && std::memcmp(text, "XVT", 3) != 0) return 0;
    if (std::memcmp(text + 3, "SYS_VER", 7) != 0) return 0;
    uint32_t number = 0;
    size_t p = 10;
    for (; p < length; ++p) {
        const char c = text[p];
        if (c == '.') continue;
        if (c < '0' || c > '9') break;
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (end) *end = p;
    return number;
}

uint32_t RandomKeyWord(std::mt19937& random) {
    uint32_t word = 0;
    for (int group = 0; group < 8; ++group) {
        uint32_t bits = 0;
        const uint32_t times = random() % 3 + 1;
        for (uint32_t i = 0; i < times; ++i) {
            // Each draw picks among the bits still clear, so no bit is drawn twice. With bits 0010
            // there are three clear ones; r = 1 passes over bit 0, skips the set bit 1 and takes
            // bit 2, giving 0110. At most three rounds run, so clear is at least 2 and the modulo
            // never divides by zero.
            const uint32_t clear = 4 - static_cast<uint32_t>(__builtin_popcount(bits));
            uint32_t r = random() % clear;
            for (uint32_t bit = 0; bit < 4; ++bit) {
                if (bits & (1u << bit)) continue;
                if (r-- == 0) {
                    bits |= 1u << bit;
                    break;
                }
            }
        }
        word |= bits << (4 * group);
    }
    return word;
}

// The payload order (index, count, variables) has to match the order in which DecodeSystemData
// reads it.
std::vector<uint8_t> EncodeSystemData(const DataIndex& index,
                                      const std::vector<StoredVariable>& systemVariables,
                                      std::mt19937& random) {
    std::vector<uint8_t> file(kHeaderSize, 0);
    std::memcpy(file.data(), kSystemDataTag, sizeof kSystemDataTag - 1);
    SerialiseDataIndex(index, file);
    uint8_t count[4];
    putU32(count, static_cast<uint32_t>(systemVariables.size()));
    file.insert(file.end(), count, count + 4);
    for (const StoredVariable& v : systemVariables) AppendStoredVariable(v, file);

    const size_t payload = file.size() - kHeaderSize;
    size_t pad = payload % 4;
    while ((payload + pad) % kByteStride == 0 || ((payload + pad) & kPadMask) == 0) pad += 4;
    uint8_t filler[4];
    putU32(filler, kFiller);
    for (size_t i = 0; i < pad; ++i) file.push_back(filler[i % 4]);

    ScrambleKey key;
    key.op = {kScrambleXor, kScrambleBitStride, kScrambleChainXor, kScrambleByteStride, 0, 0, 0, 0};
    key.param[0] = RandomKeyWord(random);
    key.param[1] = kBitStride;
    key.param[2] = RandomKeyWord(random);
    key.param[3] = kByteStride;
    // The key goes into the header unscrambled, since the decoder needs it first. Scrambling comes
    // last because it runs over the finished payload, filler included.
    key.serialise(file.data() + kTagSize);
    Scramble(key, file.data() + kHeaderSize, file.size() - kHeaderSize);
    return file;
}

Result<void, SystemDataError> DecodeSystemData(const std::vector<uint8_t>& bytes, DataIndex& index,
                                               std::vector<StoredVariable>* variables) {
    if (bytes.size() < kTagSize) return Failure{SystemDataError::Short};
    // Any version but 0 is accepted, with either prefix. The tag is tested before the full header
    // size, so a 20-byte file with a foreign tag reports BadTag, not Short.
    if (ParseVersionTag(reinterpret_cast<const char*>(bytes.data()), kTagSize) == 0)
        return Failure{SystemDataError::BadTag};
    if (bytes.size() < kHeaderSize) return Failure{SystemDataError::Short};
    const ScrambleKey key = ScrambleKey::deserialise(bytes.data() + kTagSize);
    const size_t length = bytes.size() - kHeaderSize;
    // Into a block of its own: the byte stride would otherwise copy the whole payload first.
    std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[std::max<size_t>(length, 1)]);
    if (!plain) {
        reportOutOfMemory();
        return Failure{SystemDataError::NoMemory};
    }
    if (!UnscrambleInto(key, bytes.data() + kHeaderSize, plain.get(), length))
        return Failure{SystemDataError::NoMemory};
    const uint8_t* payload = plain.get();
    size_t at = 0;
    if (!RestoreDataIndex(index, payload, length, &at)) return Failure{SystemDataError::BadIndex};
    // Relies on RestoreDataIndex leaving at no greater than length; the unsigned difference would
    // wrap otherwise.
    if (length - at < 4) return Failure{SystemDataError::Short};
    const uint32_t count = getU32(payload + at);
    at += 4;
    // Nothing is made ahead for the count: each variable is read from bytes that are there, and
    // those read before a cut keep their values.
    for (uint32_t i = 0; i < count; ++i) {
        StoredVariable v;
        if (!ReadStoredVariable(payload, length, &at, &v))
            return Failure{SystemDataError::BadVariable};
        // Without a list the variables are still parsed, so damage among them is reported all the
        // same.
        if (variables) variables->push_back(std::move(v));
    }
    // Bytes after the last counted variable are the filler; they are not examined.
    return {};
}

}  // namespace tov
