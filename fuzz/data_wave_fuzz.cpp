// Fuzz target: RIFF WAVE headers in memory and from an open file; both forms must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/wave.h"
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
    tov::WaveInfo memory;
    const tov::WaveError a = tov::ParseWaveImage(data, size, memory);
    if (a == tov::WaveError::None &&
        (memory.dataOffset > size || memory.dataSize > size - memory.dataOffset)) {
        std::abort();
    }
    static const tov::fuzz::ScratchDirectory scratch("wave-fuzz");
    static const std::string path = scratch.file("sound.wav");
    if (!writeScratch(path, data, size)) return 0;
    auto file = tov::platform::File::open(path, tov::platform::File::Mode::Read);
    if (!file) return 0;
    tov::WaveInfo streamed;
    const tov::WaveError b = tov::ReadWaveHeader(*file, streamed);
    // The stream form refuses files under 13 bytes, which the memory form may read as not RIFF.
    if (size >= 13 && a != b) std::abort();
    if (b == tov::WaveError::None &&
        (std::memcmp(memory.format, streamed.format, sizeof memory.format) != 0 ||
         memory.dataOffset != streamed.dataOffset || memory.dataSize != streamed.dataSize)) {
        std::abort();
    }
    return 0;
}
