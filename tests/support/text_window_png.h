// PNG files of 0x00RRGGBB pixels for the golden images of the text tests.
#pragma once

#include "platform/platform.h"

#include <memory>

#include <cstdio>

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tov::test {

// Compares test pictures with reference PNGs and can write those references anew. matchesGolden is
// the entry point: it either hands the image to writePng, or loads the reference through readPng
// and compares size first, then pixels. An image must hold width * height entries in pixels, since
// writing and comparing index by the dimensions without checking the vector's size. The comparison
// takes whole 32-bit values and readPng leaves the top byte 0, so a picture with anything in that
// byte never matches, although writePng drops it.
struct GoldenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool writePng(const std::string& hostPath, const GoldenImage& image);
// Reads an 8-bit RGB or RGBA PNG (alpha ignored); false when it cannot be read.
bool readPng(const std::string& hostPath, GoldenImage* image);

// Golden comparison: with the environment variable TOV_REGENERATE_GOLDEN set to 1 the image is
// written to <directory>/<name>.png and the comparison passes; otherwise the image must
// equal that file pixel for pixel. The message says where they first differ.
bool matchesGolden(const std::string& directory, const std::string& name, const GoldenImage& image,
                   std::string* message);

// Definitions (header-only, so that the bench links after the text layer).

namespace text_window_detail {

// As the deleter of a unique_ptr, this closes the file on every return path, so the error branches
// below only have to free the libpng structures.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace text_window_detail

inline bool writePng(const std::string& hostPath, const GoldenImage& image) {
    std::unique_ptr<std::FILE, text_window_detail::FileCloser> file(
        std::fopen(hostPath.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. A
    // failure in any later png_ call therefore ends up in this branch. info may still be null
    // here, so its address is passed on only when it exists.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Rows are stored one after another without padding: in a picture 400 wide, pixel (5,
            // 3) is entry 3 * 400 + 5 = 1205.
            const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            // The cast keeps the low eight bits after each shift: 0x00112233 becomes the bytes
            // 0x11, 0x22, 0x33, the red, green, blue order of PNG_COLOR_TYPE_RGB.
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

inline bool readPng(const std::string& hostPath, GoldenImage* image) {
    std::unique_ptr<std::FILE, text_window_detail::FileCloser> file(
        std::fopen(hostPath.c_str(), "rb"));
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Errors from the header and row reads below land here. One in the middle of the rows returns
    // false with the caller's image already resized and partly filled.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // Palette, grey and 16-bit files are refused because the loop below reads one byte per channel
    // and three or four channels per pixel. The limit of 8192 a side bounds the allocation a
    // damaged header could ask for. *image is still untouched on this path.
    if (png_get_bit_depth(png, info) != 8 ||
        (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) || width > 8192 ||
        height > 8192) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const size_t channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    std::vector<png_byte> row(width * channels);
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            // Stepping by channels skips the alpha byte of RGBA files: pixel 2 starts at byte 6
            // with three channels and at byte 8 with four.
            const png_byte* p = row.data() + x * channels;
            image->pixels[static_cast<size_t>(y) * width + x] =
                (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

inline bool matchesGolden(const std::string& directory, const std::string& name,
                          const GoldenImage& image, std::string* message) {
    const std::string path = directory + "/" + name + ".png";
    // Only the exact value "1" regenerates; unset, empty or "0" compares. In regenerating mode the
    // old file is not read, so a changed picture passes.
    if (platform::environment("TOV_REGENERATE_GOLDEN").value_or("") == "1") {
        if (!writePng(path, image)) {
            if (message) *message = "cannot write " + path;
            return false;
        }
        return true;
    }
    GoldenImage golden;
    if (!readPng(path, &golden)) {
        if (message) *message = "cannot read " + path + " (TOV_REGENERATE_GOLDEN=1 makes it)";
        return false;
    }
    // Equal dimensions must be settled before the pixel loop, which uses one index for both
    // vectors and divides by image.width.
    if (golden.width != image.width || golden.height != image.height) {
        if (message) {
            *message = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                       " instead of " + std::to_string(golden.width) + "x" +
                       std::to_string(golden.height);
        }
        return false;
    }
    for (size_t i = 0; i < golden.pixels.size(); ++i) {
        if (golden.pixels[i] != image.pixels[i]) {
            if (message) {
                char text[128];
                // The linear index is turned back into a position: at width 400, entry 1205 is
                // reported as (5, 3).
                std::snprintf(text, sizeof text,
                              "first difference at (%d, %d): %06X instead of %06X",
                              static_cast<int>(i % image.width), static_cast<int>(i / image.width),
                              image.pixels[i], golden.pixels[i]);
                *message = text;
            }
            return false;
        }
    }
    return true;
}

}  // namespace tov::test
