// Fuzz target: LZSS streams in the memory and stream forms, checked against the ring decoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/lzss.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace {

// Writes the input to a scratch file (no flush: the fuzz run does not need it on disk).
bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    auto out = tov::platform::File::open(path, tov::platform::File::Mode::Write);
    return out && out->write(data, size) == size;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first bytes choose the parameters and the destination size; the rest is the stream.
    static const uint32_t rings[] = {4096, 4096, 1024, 16, 8192, 3000, 0, 1};
    const uint32_t ring = rings[data[0] & 7];
    const uint32_t maxMatch = data[1] < 200 ? 18 : data[1];
    // Up to 64 KB: three buffers of a larger size cost more to fill than the decoding, and a
    // longer output only runs the same copies for longer.
    const size_t outSize = (size_t(data[2] & 0x3F) << 8 | data[3]) * 4;
    const uint8_t* stream = data + 4;
    const size_t length = size - 4;

    std::vector<uint8_t> ours(outSize + 16, 0xA5), ring0(outSize + 16, 0xA5);
    const size_t a = tov::LzssDecode(ours.data(), outSize, length, stream, ring, maxMatch);
    const size_t b = tov::LzssDecodeRing(ring0.data(), outSize, length, stream, ring, maxMatch);
    if (a != b || a > outSize || std::memcmp(ours.data(), ring0.data(), a) != 0) std::abort();
    for (size_t i = outSize; i < outSize + 16; ++i) {
        if (ours[i] != 0xA5) std::abort();
    }

    static const tov::fuzz::ScratchDirectory scratch("lzss-fuzz");
    static const std::string path = scratch.file("stream");
    if (writeScratch(path, stream, length)) {
        auto file = tov::platform::File::open(path, tov::platform::File::Mode::Read);
        if (file) {
            std::vector<uint8_t> streamed(outSize + 1);
            const size_t c =
                tov::LzssDecode(streamed.data(), outSize, length + 100, *file, ring, maxMatch);
            if (c != a || std::memcmp(streamed.data(), ours.data(), a) != 0) std::abort();
        }
    }
    return 0;
}
