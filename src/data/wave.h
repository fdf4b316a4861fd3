// Wave sounds: the WaveInfo that travels with a loaded RIFF file, and the two header parsers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tov {

namespace platform {
class File;
}

struct WaveInfo {
    // The first 18 bytes of the "fmt " chunk: format tag, channels, samples per second, average
    // bytes per second, block alignment, bits per sample, extra size (zero-filled when the chunk
    // is shorter).
    uint8_t format[18] = {};
    uint32_t dataOffset = 0;  // the "data" contents, from the start of the RIFF file
    uint32_t dataSize = 0;

    uint16_t formatTag() const { return static_cast<uint16_t>(format[0] | (format[1] << 8)); }
    uint16_t channels() const { return static_cast<uint16_t>(format[2] | (format[3] << 8)); }
};

// The format tag of ADPCM waves, which get their own kind bit.
inline constexpr uint16_t kWaveFormatAdpcm = 2;

enum class WaveError {
    None,
    NotRiff,       // no "RIFF" length "WAVE" header
    ShortFormat,   // the first "fmt " chunk holds fewer than 14 bytes
    MissingChunk,  // the walk reached the end before both "fmt " and "data" were found
    DataPastEnd,   // the "data" chunk's contents reach past the end of the file
    ReadFailed,    // the open file could not be read or moved in
};

const char* waveErrorText(WaveError error);

// Parses a whole RIFF WAVE file in memory. The RIFF length bounds the walk (and the file's real
// length bounds it further); chunks follow each other at even offsets. Success as soon as the
// first "fmt " and the first "data" chunk are known. On failure info is unchanged.
WaveError ParseWaveImage(const uint8_t* file, size_t length, WaveInfo& info);

// The same walk on an open file from its start, by reads and seeks, holding the file lock
// (host().fileSignal) while it reads. On success the file stands at the data contents
// (info.dataOffset). Requires the file to hold at least 13 bytes.
WaveError ReadWaveHeader(platform::File& file, WaveInfo& info);

}  // namespace tov
