// An archive writer for tests, written from the documented layout independently of the engine's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/scramble.h"

namespace tov::test {

// A plain LZSS encoder (ring 4096, match 18) with a brute-force matcher: slow, simple, and not
// the engine's, so that the decoder is checked against a second opinion.
std::vector<uint8_t> simpleLzss(const std::vector<uint8_t>& data);

// A key that obeys the rules for every block size the archive scrambles.
ScrambleKey testKey();

struct TestEntry {
    std::string name;  // Shift-JIS bytes
    uint16_t ringSize = 0;
    uint16_t maxMatch = 0;
    uint32_t kind = 0;
    uint32_t loadType = 0;
    uint32_t packedSize = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// Builds an archive: the magic, the blocks of the entries as they are added, then key, scrambled
// directory and count. Entries may be edited before bytes() to make damaged archives.
struct TestArchive {
    ScrambleKey key = testKey();
    std::vector<uint8_t> blocks;  // everything before the key, starting with the magic
    std::vector<TestEntry> entries;

    TestArchive();
    // Load types 0, 1, 2: the bytes, LZSS-packed unless stored.
    TestEntry& addRaw(const std::string& name, uint32_t kind, uint32_t loadType,
                      const std::vector<uint8_t>& data, bool compress);
    // Load type 3: header block, packed prefix (may be empty), packed body.
    TestEntry& addScript(const std::string& name, const std::string& prefix,
                         const std::string& body);
    // Load type 4: header block (ImageInfo without palette pointer), palette, rows.
    TestEntry& addBitmap(const std::string& name, uint16_t bitsPerPixel, uint16_t width,
                         uint16_t height, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& rows, bool compress,
                         uint32_t blendWord = 0x1234);
    // Load type 5: header block, then the RIFF file.
    TestEntry& addWave(const std::string& name, uint32_t kind, const std::vector<uint8_t>& riff,
                       bool compress);

    std::vector<uint8_t> bytes() const;
};

// A bitmap file (14 + 40 byte headers, palette, bottom-up rows with 4-byte padding).
std::vector<uint8_t> bitmapFile(uint16_t bitsPerPixel, int32_t width, int32_t height,
                                const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& rows, uint32_t usedColours = 0,
                                uint32_t importantColours = 0);

// A RIFF WAVE file: "fmt " (16 bytes, or 18 with extra size) and "data", optionally with an
// odd-length chunk in front of "fmt " to check padding.
std::vector<uint8_t> waveFile(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& samples, bool oddChunkFirst = false);

// A temporary game directory, removed with everything in it when the object goes.
struct TempGameDir {
    std::string path;
    TempGameDir();
    ~TempGameDir();
    TempGameDir(const TempGameDir&) = delete;
    TempGameDir& operator=(const TempGameDir&) = delete;
    // Writes a file at a relative path ('/' separated), creating its directories.
    std::string write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::string write(const std::string& relative, const std::string& text) const;
    // Sets a file's last-write time to seconds after the Unix epoch.
    void touch(const std::string& relative, int64_t seconds) const;
};

}  // namespace tov::test
