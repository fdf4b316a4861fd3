// An archive writer for tests, bitmap and wave file builders, and temporary game directories.
#include "support/data_archive.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace tov::test {

namespace {

// Builds archives, bitmaps and wave files in memory as byte vectors, with all numbers low byte
// first, and writes files into temporary game directories. An archive grows in two parts: each add
// method appends the entry's data to the blocks at once and records a directory entry, and bytes()
// later joins blocks, key, directory and count. Block headers are scrambled when added but the
// directory only in bytes(), so the key must not change in between.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void append(std::vector<uint8_t>& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

std::vector<uint8_t> toBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

// Greedy encoder: at each position it takes the longest earlier match, or a literal if none is
// long enough. A flag byte precedes each group of up to eight items, lowest bit first, with a set
// bit meaning literal. "aaaa" gives 01 61 EE F0: one literal, then a match of length 3 from output
// position 0. Empty input gives empty output.
std::vector<uint8_t> simpleLzss(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    size_t flagAt = 0;
    int bit = 8;
    size_t i = 0;
    while (i < data.size()) {
        if (bit == 8) {
            // The flag byte is remembered by index, since a pointer into the vector would dangle
            // when it grows.
            flagAt = out.size();
            out.push_back(0);
            bit = 0;
        }
        size_t bestLength = 0, bestFrom = 0;
        // Looking back at most 4000 bytes stays within the 4096-byte ring, so the source of a
        // match has not been overwritten yet.
        const size_t from = i > 4000 ? i - 4000 : 0;
        for (size_t c = from; c < i; ++c) {
            // A match may run past position i into the bytes it is producing, which is how runs of
            // one byte are packed. i + n is the larger index, so its bound covers both reads.
            size_t n = 0;
            while (n < 18 && i + n < data.size() && data[c + n] == data[i + n]) ++n;
            if (n > bestLength) {
                bestLength = n;
                bestFrom = c;
            }
        }
        // A match takes two bytes, so shorter ones are left as literals. Lengths 3 to 18 are
        // stored as 0 to 15 and fit in four bits.
        if (bestLength >= 3) {
            // Output position k sits at ring position (4096 - 18 + k) mod 4096.
            const uint32_t position = (4096 - 18 + static_cast<uint32_t>(bestFrom)) % 4096;
            // The low eight position bits go first; the top four share the second byte with the
            // length. Position 4078 (0xFEE) with length 3 gives EE F0.
            out.push_back(static_cast<uint8_t>(position & 0xFF));
            out.push_back(static_cast<uint8_t>(((position >> 4) & 0xF0) | (bestLength - 3)));
            i += bestLength;
        } else {
            out[flagAt] |= static_cast<uint8_t>(1 << bit);
            out.push_back(data[i++]);
        }
        ++bit;
    }
    return out;
}

ScrambleKey testKey() {
    ScrambleKey key;
    key.op = {8, 1, 4, 2, 0, 0, 0, 0};
    key.param = {25, 0xA5A5F00Du, 7, 0x13572468u, 0, 0, 0, 0};
    return key;
}

TestArchive::TestArchive() {
    blocks = {'X', 'V', 'T', 'D', 'A', 'T', 'A', ' '};
}

// The size field holds the unpacked length and packedSize the stored one; they are equal for
// uncompressed data, whose ring and match fields stay 0. The returned reference is valid only
// until the next entry is added, because the vector may move its elements.
TestEntry& TestArchive::addRaw(const std::string& name, uint32_t kind, uint32_t loadType,
                               const std::vector<uint8_t>& data, bool compress) {
    TestEntry e;
    e.name = name;
    e.kind = kind;
    e.loadType = loadType;
    e.offset = static_cast<uint32_t>(blocks.size());
    e.size = static_cast<uint32_t>(data.size());
    const std::vector<uint8_t> part = compress ? simpleLzss(data) : data;
    if (compress) e.ringSize = 4096, e.maxMatch = 18;
    e.packedSize = static_cast<uint32_t>(part.size());
    append(blocks, part.data(), part.size());
    entries.push_back(e);
    return entries.back();
}

// The offset points at the 12-byte scrambled header, followed by the packed prefix and the packed
// body. The entry's sizes describe the body alone; the prefix lengths are in the header, and both
// are 0 for an empty prefix.
TestEntry& TestArchive::addScript(const std::string& name, const std::string& prefix,
                                  const std::string& body) {
    const std::vector<uint8_t> packedPrefix = simpleLzss(toBytes(prefix));
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(packedPrefix.size()));
    put32(header, static_cast<uint32_t>(prefix.size()));
    put32(header, 0xDEADBEEF);
    Scramble(key, header.data(), header.size());
    TestEntry e;
    e.name = name;
    e.kind = 0x1;
    e.loadType = 3;
    e.offset = static_cast<uint32_t>(blocks.size());
    append(blocks, header.data(), header.size());
    append(blocks, packedPrefix.data(), packedPrefix.size());
    const std::vector<uint8_t> packedBody = simpleLzss(toBytes(body));
    append(blocks, packedBody.data(), packedBody.size());
    e.ringSize = 4096;
    e.maxMatch = 18;
    e.packedSize = static_cast<uint32_t>(packedBody.size());
    e.size = static_cast<uint32_t>(body.size());
    entries.push_back(e);
    return entries.back();
}

TestEntry& TestArchive::addBitmap(const std::string& name, uint16_t bitsPerPixel, uint16_t width,
                                  uint16_t height, const std::vector<uint32_t>& palette,
                                  const std::vector<uint8_t>& rows, bool compress,
                                  uint32_t blendWord) {
    std::vector<uint8_t> header;
    put16(header, bitsPerPixel);
    put16(header, width);
    put16(header, height);
    put16(header, static_cast<uint32_t>(palette.size()));
    // Row length rounded up to 4 bytes: 24 bits at width 5 is 15 bytes, giving a stride of 16. The
    // rows passed in must already have this layout, as nothing here pads them.
    const uint32_t stride = (bitsPerPixel / 8u * width + 3u) & ~3u;
    put32(header, stride);
    put32(header, 0);
    put32(header, 0);
    put32(header, width);
    put32(header, height);
    put32(header, blendWord);
    // Only the 32-byte header is scrambled; the palette and rows follow as they are.
    Scramble(key, header.data(), header.size());
    const uint32_t offset = static_cast<uint32_t>(blocks.size());
    append(blocks, header.data(), header.size());
    for (uint32_t c : palette) put32(blocks, c);
    TestEntry& e = addRaw(name, 0x10, 4, rows, compress);
    // addRaw recorded where the rows start, but the entry has to begin at its header.
    e.offset = offset;
    return e;
}

TestEntry& TestArchive::addWave(const std::string& name, uint32_t kind,
                                const std::vector<uint8_t>& riff, bool compress) {
    std::vector<uint8_t> header;
    put32(header, 0x600DF00D);
    // Only the first word is scrambled; the two zero words are added afterwards and stay plain.
    Scramble(key, header.data(), 4);
    put32(header, 0);
    put32(header, 0);
    const uint32_t offset = static_cast<uint32_t>(blocks.size());
    append(blocks, header.data(), header.size());
    TestEntry& e = addRaw(name, kind, 5, riff, compress);
    e.offset = offset;
    return e;
}

// The count comes last and every directory record is 96 bytes, so a reader can work backwards from
// the end of the file to the directory and the 40-byte key before it. Works on a copy of the
// blocks, so it can be called again after entries are edited.
std::vector<uint8_t> TestArchive::bytes() const {
    std::vector<uint8_t> out = blocks;
    uint8_t serialisedKey[40];
    key.serialise(serialisedKey);
    append(out, serialisedKey, sizeof serialisedKey);
    for (const TestEntry& e : entries) {
        std::vector<uint8_t> raw(64, 0);
        // Copying at most 63 bytes leaves a terminating zero in the 64-byte name field.
        std::memcpy(raw.data(), e.name.data(), std::min<size_t>(e.name.size(), 63));
        put16(raw, e.ringSize);
        put16(raw, e.maxMatch);
        put32(raw, e.kind);
        put32(raw, e.loadType);
        put32(raw, e.packedSize);
        put32(raw, e.size);
        put32(raw, e.offset);
        put32(raw, 0x11111111);  // run-time pointers: meaningless in a file
        put32(raw, 0x22222222);
        // Each record is scrambled separately, not the directory as one block.
        Scramble(key, raw.data(), raw.size());
        append(out, raw.data(), raw.size());
    }
    put32(out, static_cast<uint32_t>(entries.size()));
    return out;
}

std::vector<uint8_t> bitmapFile(uint16_t bitsPerPixel, int32_t width, int32_t height,
                                const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& rows, uint32_t usedColours,
                                uint32_t importantColours) {
    std::vector<uint8_t> out;
    // Pixels start after the 14 + 40 header bytes and 4 bytes per palette entry: 54 without a
    // palette, 1078 with 256 colours.
    const uint32_t dataAt = 54 + static_cast<uint32_t>(palette.size()) * 4;
    out.push_back('B');
    out.push_back('M');
    put32(out, dataAt + static_cast<uint32_t>(rows.size()));
    put32(out, 0);
    put32(out, dataAt);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, bitsPerPixel);
    // Compression 3 means channel masks follow the header, which is where the palette argument is
    // written; for 16 and 32 bits it therefore carries the masks.
    put32(out, bitsPerPixel == 16 || bitsPerPixel == 32 ? 3 : 0);
    put32(out, static_cast<uint32_t>(rows.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, usedColours);
    put32(out, importantColours);
    for (uint32_t c : palette) put32(out, c);
    append(out, rows.data(), rows.size());
    return out;
}

std::vector<uint8_t> waveFile(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& samples, bool oddChunkFirst) {
    std::vector<uint8_t> body;
    append(body, "WAVE", 4);
    if (oddChunkFirst) {
        append(body, "LIST", 4);
        put32(body, 3);
        append(body, "abc\0", 4);  // 3 bytes and the pad byte
    }
    // Format tag 1 is plain PCM with a 16-byte chunk; other tags get a trailing extra-size field
    // of 0, making 18.
    const bool extra = formatTag != 1;
    append(body, "fmt ", 4);
    put32(body, extra ? 18 : 16);
    put16(body, formatTag);
    put16(body, channels);
    put32(body, rate);
    put32(body, rate * channels * bits / 8);
    put16(body, static_cast<uint32_t>(channels * bits / 8));
    put16(body, bits);
    if (extra) put16(body, 0);
    append(body, "data", 4);
    put32(body, static_cast<uint32_t>(samples.size()));
    append(body, samples.data(), samples.size());
    // Chunks are padded to an even length, but the pad byte is not counted in the chunk's own
    // size, only in the RIFF size below.
    if (samples.size() & 1) body.push_back(0);
    std::vector<uint8_t> out;
    append(out, "RIFF", 4);
    put32(out, static_cast<uint32_t>(body.size()));
    append(out, body.data(), body.size());
    return out;
}

TempGameDir::TempGameDir() {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        const auto candidate = base / ("tov-data-" + std::to_string(seed()));
        // create_directory returns false when the name is already taken, so the loop draws another
        // number; other failures throw.
        if (std::filesystem::create_directory(candidate)) {
            path = candidate.string();
            break;
        }
    }
}

TempGameDir::~TempGameDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempGameDir::write(const std::string& relative,
                               const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path full = std::filesystem::path(path) / relative;
    // For a bare file name the parent is the game directory itself, which already exists, so
    // nothing is created.
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

std::string TempGameDir::write(const std::string& relative, const std::string& text) const {
    return write(relative, toBytes(text));
}

void TempGameDir::touch(const std::string& relative, int64_t seconds) const {
    // The file clock's epoch depends on the platform, so Unix seconds are converted through the
    // system clock. The file must exist, or setting its time throws.
    const auto when =
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    std::filesystem::last_write_time(std::filesystem::path(path) / relative, when);
}

}  // namespace tov::test
