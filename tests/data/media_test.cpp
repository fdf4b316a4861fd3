// Tests of the bitmap and wave parsers: depths, palettes, chunk walks, and damaged headers.
#include <gtest/gtest.h>

#include <cstring>

#include "base/host.h"
#include "data/bitmap.h"
#include "data/wave.h"
#include "platform/platform.h"
#include "support/data_archive.h"

namespace tov {
namespace {

// Each case builds a 3 by 2 picture whose palette and stride follow from its depth, parses it, and
// checks the shape, the palette bytes and the rows.
TEST(Bitmap, DepthDecidesPaletteAndRowsFollowIt) {
    // At 8 bits the used count is honoured only when the important count is set too: 2 and 0 still
    // mean 256 entries, 2 and 2 mean 2. The 16 and 32 bit cases carry three words in the palette's
    // place, the 24 bit case none.
    const struct {
        uint16_t bits;
        uint32_t used, important;
        size_t paletteInFile;
        int16_t paletteCount;
    } cases[] = {{8, 0, 0, 256, 256}, {8, 2, 0, 256, 256}, {8, 2, 2, 2, 2},
                 {16, 0, 0, 3, 3},    {32, 0, 0, 3, 3},    {24, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        std::vector<uint32_t> palette(c.paletteInFile);
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = 0x010203u * (i + 1);
        // Rows are rounded up to four bytes. Three pixels take 3 bytes at 8 bits, so the stride is
        // 4; at 24 bits they take 9, so it is 12.
        const uint32_t stride = (c.bits / 8u * 3 + 3) & ~3u;
        std::vector<uint8_t> rows(stride * 2);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i + 1);
        const auto file = test::bitmapFile(c.bits, 3, 2, palette, rows, c.used, c.important);
        ImageInfo info;
        PooledBytes pixels;
        ASSERT_EQ(ParseBitmapFile(file.data(), file.size(), info, pixels), BitmapError::None)
            << c.bits;
        EXPECT_EQ(info.paletteCount, c.paletteCount);
        EXPECT_EQ(info.stride, stride);
        EXPECT_EQ(info.bounds.right, 3);
        EXPECT_EQ(info.bounds.bottom, 2);
        EXPECT_EQ(info.blendWord, 0xFF00u);
        // The size is in bytes and never below three entries unless there is no palette: a count
        // of 2 gives 12 bytes, 256 gives 1024.
        EXPECT_EQ(info.palette.size(),
                  c.paletteCount ? std::max<size_t>(c.paletteCount, 3) * 4 : 0);
        if (c.paletteCount) {
            EXPECT_EQ(info.palette[4], 0x06);  // the second entry's low byte
        }
        // Both rows come back in file order with their padding bytes, since the whole stride is
        // compared.
        EXPECT_EQ(std::vector<uint8_t>(pixels.data(), pixels.data() + pixels.size()), rows);
    }
}

TEST(Bitmap, DamagedHeadersAreRefusedWithoutAllocating) {
    const std::vector<uint8_t> rows(8, 1);
    std::vector<uint8_t> wideHigh = test::bitmapFile(32, 0x7FFFFFFF, 0x7FFFFFFF, {1, 2, 3}, rows);
    std::vector<uint8_t> fits = test::bitmapFile(24, 2, 1, {}, rows);
    // 53 bytes is one short of the two bitmap headers, 14 + 40. The 60000 square picture needs
    // 180000 * 60000 bytes, which does not fit in 32 bits, so a wrapped product could pass for a
    // small one. The last case needs two rows of 4 bytes and has a single byte.
    const struct {
        std::vector<uint8_t> file;
        BitmapError error;
    } cases[] = {
        {std::vector<uint8_t>(fits.begin(), fits.begin() + 53), BitmapError::TooShort},
        {test::bitmapFile(4, 2, 2, {}, rows), BitmapError::UnsupportedDepth},
        {test::bitmapFile(24, 2, -2, {}, rows), BitmapError::BadSize},
        {wideHigh, BitmapError::BadSize},
        {test::bitmapFile(24, 60000, 60000, {}, rows), BitmapError::RowsDoNotFit},
        {test::bitmapFile(8, 1, 1, {}, rows, 1000, 1000), BitmapError::BadSize},
        {test::bitmapFile(8, 4, 2, std::vector<uint32_t>(256), {1}), BitmapError::RowsDoNotFit},
    };
    for (const auto& c : cases) {
        ImageInfo info;
        // A marker value: it must survive, which shows that a refused file leaves the caller's
        // info as it was.
        info.width = 77;
        PooledBytes pixels;
        EXPECT_EQ(ParseBitmapFile(c.file.data(), c.file.size(), info, pixels), c.error)
            << bitmapErrorText(c.error);
        EXPECT_EQ(info.width, 77);
        EXPECT_FALSE(pixels);
    }
}

// A file on disk for the stream form of the wave parser.
std::unique_ptr<platform::File> openBytes(const test::TempGameDir& dir,
                                          const std::vector<uint8_t>& bytes) {
    return platform::File::open(dir.write("w.wav", bytes), platform::File::Mode::Read);
}

TEST(Wave, MemoryAndStreamFormsAgree) {
    resetHost();
    test::TempGameDir dir;
    // The vector is taken by value, so plain itself stays whole for the other cases.
    auto riffWith = [](std::vector<uint8_t> w, size_t at, uint8_t value) {
        w[at] = value;
        return w;
    };
    const std::vector<uint8_t> samples = {1, 2, 3};
    const auto plain = test::waveFile(1, 2, 44100, 16, samples);
    const auto padded = test::waveFile(2, 1, 22050, 4, samples, true);
    auto shortFormat = plain;
    shortFormat[16] = 12;  // "fmt " length 12 (and the walk then lands mid-chunk)
    auto dataTooLong = plain;
    dataTooLong[40] = 0x40;  // "data" length 64 in a file that holds 3 sample bytes
    auto riffShort = plain;
    // The length counts from byte 8, so 30 ends the walk at byte 38, inside the "data" header that
    // starts at 36.
    riffShort[4] = 30;  // the RIFF length ends the walk before "data"
    const struct {
        std::vector<uint8_t> file;
        WaveError error;
        uint32_t dataOffset;
    } cases[] = {
        {plain, WaveError::None, 44},
        {padded, WaveError::None, 58},
        {riffWith(plain, 0, 'X'), WaveError::NotRiff, 0},
        {riffWith(plain, 8, 'X'), WaveError::NotRiff, 0},
        {shortFormat, WaveError::ShortFormat, 0},
        {dataTooLong, WaveError::DataPastEnd, 0},
        {riffShort, WaveError::MissingChunk, 0},
        {std::vector<uint8_t>(plain.begin(), plain.begin() + 40), WaveError::MissingChunk, 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        WaveInfo memory, stream;
        EXPECT_EQ(ParseWaveImage(c.file.data(), c.file.size(), memory), c.error) << i;
        auto file = openBytes(dir, c.file);
        ASSERT_TRUE(file);
        EXPECT_EQ(ReadWaveHeader(*file, stream), c.error) << i;
        if (c.error != WaveError::None) continue;
        EXPECT_EQ(memory.dataOffset, c.dataOffset) << i;
        EXPECT_EQ(memory.dataSize, 3u);
        // The format chunk of the plain file holds 16 bytes, so the last two of these 18 must also
        // be filled alike by both forms.
        EXPECT_EQ(std::memcmp(memory.format, stream.format, 18), 0);
        EXPECT_EQ(stream.dataOffset, memory.dataOffset);
        uint8_t first = 0;
        ASSERT_EQ(file->read(&first, 1), 1u);  // the stream stands at the samples
        EXPECT_EQ(first, 1);
    }
    WaveInfo adpcm;
    ParseWaveImage(padded.data(), padded.size(), adpcm);
    EXPECT_EQ(adpcm.formatTag(), kWaveFormatAdpcm);
}

}  // namespace
}  // namespace tov
