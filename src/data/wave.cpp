// Wave sounds: the RIFF chunk walk over a file in memory or an open file.
#include "data/wave.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "data/file_lock.h"
#include "platform/platform.h"

namespace tov {

// Finds the format and the sample data of a RIFF WAVE file by walking its chunks. One template
// does the walk for both entry points, over a small source type that reads either from memory or
// from an open file. The walk fills a local WaveInfo and copies it out only when both chunks are
// known. The file version holds the file lock throughout and finally moves the file to the sample
// data.
const char* waveErrorText(WaveError error) {
    switch (error) {
        case WaveError::None:
            return "no error";
        case WaveError::NotRiff:
            return "not a RIFF WAVE file";
        case WaveError::ShortFormat:
            return "wave format chunk shorter than 14 bytes";
        case WaveError::MissingChunk:
            return "wave has no format or data chunk";
        case WaveError::DataPastEnd:
            return "wave data chunk reaches past the end";
        case WaveError::ReadFailed:
            return "wave file could not be read";
    }
    return "unknown wave error";
}

namespace {

// Reads bytes at a position of the source; false when they are not all there.
struct MemorySource {
    const uint8_t* bytes;
    size_t length;
    bool read(uint64_t at, void* out, size_t n) {
        // Checking at first keeps the subtraction from wrapping, so a huge n cannot pass the test.
        if (at > length || n > length - at) return false;
        std::memcpy(out, bytes + at, n);
        return true;
    }
};

struct FileSource {
    platform::File& file;
    bool read(uint64_t at, void* out, size_t n) { return file.seek(at) && file.read(out, n) == n; }
};

template <class Source>
WaveError walkChunks(Source& source, uint64_t length, WaveInfo& info) {
    uint8_t header[12];
    if (length < 12 || !source.read(0, header, 12)) return WaveError::NotRiff;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        return WaveError::NotRiff;
    }
    // The RIFF length leaves out its own 8-byte head: a 44-byte file stores 36. The sum is made in
    // 64 bits so that a length near the 32-bit limit does not wrap to a small end.
    const uint64_t end = std::min<uint64_t>(uint64_t{getU32(header + 4)} + 8, length);
    WaveInfo found;
    bool haveFormat = false, haveData = false;
    uint64_t at = 12;
    while (at + 8 <= end) {
        uint8_t chunk[8];
        if (!source.read(at, chunk, 8)) return WaveError::ReadFailed;
        const uint32_t size = getU32(chunk + 4);
        const uint64_t contents = at + 8;
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 14) return WaveError::ShortFormat;
            // A plain 16-byte chunk fills 16 bytes and leaves the last two at zero; longer chunks
            // are cut at 18.
            const size_t n = static_cast<size_t>(std::min<uint64_t>({18, size, end - contents}));
            if (n < 14 || !source.read(contents, found.format, n)) return WaveError::ShortFormat;
            haveFormat = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            // The consumers read dataSize bytes from dataOffset, so the chunk must lie in the file.
            if (contents + size > end) return WaveError::DataPastEnd;
            found.dataOffset = static_cast<uint32_t>(contents);
            found.dataSize = size;
            haveData = true;
        }
        // An empty "data" chunk at the very end does not count: with contents and end both 44, the
        // walk runs out and returns MissingChunk.
        if (haveFormat && haveData && found.dataOffset < end) {
            info = found;
            return WaveError::None;
        }
        // An odd-sized chunk is followed by one pad byte: size 5 moves the walk on by 8 + 5 + 1 =
        // 14.
        at = contents + size + (size & 1);
    }
    return WaveError::MissingChunk;
}

}  // namespace

WaveError ParseWaveImage(const uint8_t* file, size_t length, WaveInfo& info) {
    if (file == nullptr) return WaveError::NotRiff;
    MemorySource source{file, length};
    return walkChunks(source, length, info);
}

WaveError ReadWaveHeader(platform::File& file, WaveInfo& info) {
    FileLock lock;
    const std::optional<uint64_t> length = file.size();
    if (!length) return WaveError::ReadFailed;
    if (*length < 13) return WaveError::NotRiff;
    FileSource source{file};
    const WaveError result = walkChunks(source, *length, info);
    // The walk stops after whichever chunk it needed last, which may be a "fmt " chunk behind the
    // data, so the position has to be set explicitly.
    if (result == WaveError::None && !file.seek(info.dataOffset)) return WaveError::ReadFailed;
    return result;
}

}  // namespace tov
