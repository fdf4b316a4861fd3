// The F11 screenshot: file names, sizes and headers at 16, 24 and 32 bits, the pixels, the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screenshot.h"
#include "support/core_engine.h"

namespace tov {
namespace {

using test::CoreEngine;

// Reads a little-endian number. Each char goes through uint8_t first, because a signed char such
// as 0xCC would otherwise spread its sign over the upper bits. The top byte is widened to unsigned
// before the shift by 24 so that it cannot overflow an int. The caller must make sure that four
// bytes are there.
uint32_t word32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint32_t word16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

// The files in the game's "Bmp", in name order.
std::vector<std::string> shots(const CoreEngine& t) {
    std::vector<std::string> out;
    for (const platform::DirEntry& e : platform::listDirectory(t.game.path("Bmp")))
        out.push_back(e.name);
    return out;
}

// A file that cannot be read gives an empty string, which then fails the size check in the test.
std::string readShot(const CoreEngine& t, const std::string& name) {
    std::optional<std::vector<uint8_t>> bytes = platform::readFile(t.game.path("Bmp/" + name));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

constexpr const char* kPicture =
    "#Start\n#SetSprite(bg,,FORWORD,0,0,pic.bmp,Default,DISPON)\n#Click\n";

TEST(Screenshot, FileLayoutForEachScreenDepth) {
    // Rows are padded to a multiple of 4 bytes: 641 pixels * 3 = 1923 bytes become 1924, while 640
    // * 2 = 1280 needs no padding. A 32-bit screen is written as 24 bits. Compression 3 means that
    // three 4-byte colour masks, the 12 bytes of "table", follow the header.
    struct Case {
        const char* keys;
        int width;
        uint32_t fileBits, compression, rowLength;
        size_t table;
    } cases[] = {
        {"DEFAULT_USEBITCOUNT=16\n", 640, 16, 3, 1280, 12},
        {"DEFAULT_USEBITCOUNT=24\nWINDOWWIDTH=641\n", 641, 24, 0, 1924, 0},
        {"DEFAULT_USEBITCOUNT=32\n", 640, 24, 0, 1920, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        CoreEngine t(kPicture, c.keys);
        t.game.bitmap("DATA/pic.bmp", 64, 48, 0x3366CC);
        ASSERT_TRUE(t.start());
        for (int i = 0; i < 3; ++i) t.frame();
        // The counter is global and outlives a test, so it is reset to make the number in the name
        // predictable.
        screenshotCounter = 0;
        t.key(platform::key::F11, true);
        t.key(platform::key::F11, false);
        std::vector<std::string> names = shots(t);
        ASSERT_EQ(names.size(), 1u);
        // Just the length of the sample name matters: 14 digits of date and time, then the counter
        // and the extension from index 14 on.
        EXPECT_EQ(names[0].size(), std::string("20261218171500_0000.bmp").size());
        EXPECT_EQ(names[0].substr(14), "_0000.bmp");
        const std::string b = readShot(t, names[0]);
        const size_t pixels = static_cast<size_t>(c.rowLength) * 480;
        // The 54 bytes are the 14 of the file header and the 40 of the info header. This has to be
        // an ASSERT, since the reads below index the string without a bounds check.
        ASSERT_EQ(b.size(), 54 + c.table + pixels);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(word32(b, 2), b.size());
        EXPECT_EQ(word32(b, 10), 54 + c.table);
        EXPECT_EQ(word32(b, 14), 40u);
        EXPECT_EQ(word32(b, 18), static_cast<uint32_t>(c.width));
        EXPECT_EQ(word32(b, 22), 480u);
        EXPECT_EQ(word16(b, 26), 1u);
        EXPECT_EQ(word16(b, 28), c.fileBits);
        EXPECT_EQ(word32(b, 30), c.compression);
        // The image size is filled in for the masked format only; an uncompressed bitmap may leave
        // it 0.
        EXPECT_EQ(word32(b, 34), c.compression == 3 ? pixels : 0u);
        if (c.table) {
            EXPECT_EQ(word32(b, 54), t.engine->plugins.screenSurface.redMask);
            EXPECT_EQ(word32(b, 58), t.engine->plugins.screenSurface.greenMask);
            EXPECT_EQ(word32(b, 62), t.engine->plugins.screenSurface.blueMask);
        }
        // The picture's top row is the file's last: the sprite's colour at its left, black
        // beyond the sprite; the file's first row (the picture's bottom) is black.
        const size_t top = 54 + c.table + static_cast<size_t>(c.rowLength) * 479;
        // Pixels are stored blue, green, red, so 0x3366CC reads CC 66 33. The sprite is 64 pixels
        // wide, which makes the pixel at index 64 the first black one.
        if (c.fileBits == 24) {
            EXPECT_EQ(static_cast<uint8_t>(b[top]), 0xCC);
            EXPECT_EQ(static_cast<uint8_t>(b[top + 1]), 0x66);
            EXPECT_EQ(static_cast<uint8_t>(b[top + 2]), 0x33);
            EXPECT_EQ(static_cast<uint8_t>(b[top + 64 * 3]), 0);
        } else {
            // The 16-bit value depends on the screen's masks, so the test asks only whether the
            // pixel is coloured or black.
            EXPECT_NE(word16(b, top), 0u);
            EXPECT_EQ(word16(b, top + 64 * 2), 0u);
        }
        EXPECT_EQ(static_cast<uint8_t>(b[54 + c.table]), 0);
        EXPECT_EQ(host().currentDirectory, "");
    }
}

TEST(Screenshot, TwoPressesInOneSecondGetTwoNamesAndTheRunStopsAt10000) {
    CoreEngine t(kPicture);
    t.game.bitmap("DATA/pic.bmp", 8, 8, 0xFFFFFF);
    ASSERT_TRUE(t.start());
    t.frame();
    screenshotCounter = 0;
    // The time in the name has a resolution of one second, so the counter is what keeps the two
    // files apart.
    EXPECT_EQ(takeScreenshot(*t.engine, t.engine->game.screen), 1);
    EXPECT_EQ(takeScreenshot(*t.engine, t.engine->game.screen), 1);
    std::vector<std::string> names = shots(t);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].substr(14), "_0000.bmp");
    EXPECT_EQ(names[1].substr(14), "_0001.bmp");
    // Names have four digits, so 9999 is the last number that fits. At 10000 the call returns 0
    // and no file is added.
    screenshotCounter = 10000;
    EXPECT_EQ(takeScreenshot(*t.engine, t.engine->game.screen), 0);
    EXPECT_EQ(shots(t).size(), 2u);
    // A surface of no usable depth writes nothing.
    abi::DrawSurface odd = t.engine->game.screen;
    odd.bitsPerPixel = 8;
    // The counter goes back to 0 so that the refusal can come only from the depth of 8 bits, not
    // from the limit tested above.
    screenshotCounter = 0;
    EXPECT_EQ(takeScreenshot(*t.engine, odd), 0);
}

}  // namespace
}  // namespace tov
