// Golden frames as PNG files under tests/render/golden: compared exactly, or written anew when
// TOV_REGENERATE_GOLDEN=1 (see the README). Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/picture.h"

namespace tov::testing {

// Checks a rendered frame against a stored PNG, or overwrites that PNG with the frame when the
// environment asks for it. expectGoldenFrame drives the rest: it verifies the frame's size, builds
// the path, then either encodes and returns, or decodes the stored picture and compares pixel by
// pixel. Both sides must be top row first.
inline std::string goldenFramePath(const std::string& name) {
    return std::string(TOV_SOURCE_DIR) + "/tests/render/golden/" + name + ".png";
}

inline bool regeneratingGolden() {
    const auto value = platform::environment("TOV_REGENERATE_GOLDEN");
    return value && *value == "1";
}

// The PNG's pixels as 0x00RRGGBB, top row first; empty when it cannot be read.
inline std::vector<uint32_t> readGoldenFrame(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    DecodedPicture picture;
    std::vector<uint32_t> colours;
    // On failure width and height stay untouched, so the caller has to initialise them.
    if (DecodePng(bytes.data(), bytes.size(), picture) != PictureError::None) return colours;
    *width = picture.info.width;
    *height = picture.info.height;
    for (int y = 0; y < *height; ++y) {
        // Decoded rows are stored bottom-up, so output row 0 of a 48-row picture is read from
        // stored row 47.
        const uint8_t* row =
            picture.rows() + size_t{picture.info.stride} * static_cast<size_t>(*height - 1 - y);
        for (int x = 0; x < *width; ++x)
            colours.push_back(uint32_t{row[x * 3 + 2]} << 16 | uint32_t{row[x * 3 + 1]} << 8 |
                              row[x * 3]);
    }
    return colours;
}

// Compares the frame with the golden file `name` (or writes it when regenerating).
inline void expectGoldenFrame(const std::string& name, const std::vector<uint32_t>& frame,
                              int width, int height) {
    SCOPED_TRACE(name);
    ASSERT_EQ(frame.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    const std::string path = goldenFramePath(name);
    // Regenerating returns before any comparison, so such a run checks only the frame's size and
    // that encoding gave bytes.
    if (regeneratingGolden()) {
        const std::vector<uint8_t> png = EncodePng(frame.data(), width, height);
        ASSERT_FALSE(png.empty());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        return;
    }
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = readGoldenFrame(path, &w, &h);
    ASSERT_FALSE(expected.empty()) << path << " is missing or unreadable";
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int differing = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        // The increment runs only for a mismatch, so differing counts them all while only the
        // first five are printed. The whole 32-bit word is compared: 0xFF102030 differs from an
        // expected 0x00102030.
        if (frame[i] != expected[i] && differing++ < 5) {
            ADD_FAILURE() << "pixel (" << i % static_cast<size_t>(width) << ", "
                          << i / static_cast<size_t>(width) << "): " << std::hex << frame[i]
                          << " instead of " << expected[i];
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace tov::testing
