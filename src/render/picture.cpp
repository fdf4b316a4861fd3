// PNG and JPEG decoding into bitmap rows, picture loading, row conversion, grey levels, PNG output.
#include "render/picture.h"

#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "base/message.h"
#include "data/data_index.h"
#include "platform/platform.h"
#include "render/render_state.h"
#include "script/script_position.h"

namespace tov {

namespace {

// Turns PNG and JPEG bytes or stored images into a DecodedPicture, and reads or writes its pixels
// in other layouts. Both decoders size their output through prepare24 and write 24-bit rows,
// bottom row first; on failure they leave the picture empty. LoadPictureFile obtains the data,
// from a callback or the data index, and applies the soundness check or the decoders. The readers
// go through colourAt, which hides depth, palette and row order behind one 0x00RRGGBB value. PNG
// pixels that count as transparent are replaced by the key colour defined here, because the 24-bit
// rows have no alpha.
constexpr uint32_t kKeyBlue = 0x00, kKeyGreen = 0xFF, kKeyRed = 0x00;

// Prepares out for a 24-bit picture of width x height; false when it is too large or memory
// runs out.
PictureError prepare24(DecodedPicture& out, uint32_t width, uint32_t height, uint64_t maxPixels) {
    if (width == 0 || height == 0) return PictureError::Damaged;
    // ImageInfo stores both sides as 16-bit numbers, so a larger value would be cut off silently
    // in the casts below.
    if (width > 65535 || height > 65535) return PictureError::TooLarge;
    if (uint64_t{width} * height > maxPixels) return PictureError::TooLarge;
    const uint32_t stride = bitmapStride(24, width);
    // The product needs 64 bits: 65535 pixels take at least 196605 bytes, and 65535 such rows are
    // far beyond 32 bits.
    const uint64_t bytes = uint64_t{stride} * height;
    if (bytes > kMaxPictureBytes) return PictureError::TooLarge;
    out.pooled.reset();
    out.owned.clear();
    out.owned.resize(static_cast<size_t>(bytes));
    out.info = ImageInfo{};
    out.info.bitsPerPixel = 24;
    out.info.width = static_cast<uint16_t>(width);
    out.info.height = static_cast<uint16_t>(height);
    out.info.stride = stride;
    out.info.bounds = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    out.info.blendWord = 0xFF00;
    return PictureError::None;
}

// Row 0 of the picture is the last one in memory: with a height of 100, y = 0 gives stored row 99.
// The info must already be filled in, and y must be below the height.
uint8_t* rowFromTop(DecodedPicture& p, uint32_t y) {
    return p.owned.data() + size_t{p.info.stride} * (p.info.height - 1u - y);
}

void clearPicture(DecodedPicture& out) {
    out.info = ImageInfo{};
    out.owned.clear();
    // clear alone would keep the capacity; this asks for the memory of a rejected picture to be
    // given back.
    out.owned.shrink_to_fit();
    out.pooled.reset();
}

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// decoder's set-up point. Nothing with a destructor lives between the two.
struct JpegErrors {
    // Must stay the first member: libjpeg knows only the address of manager, and jpegErrorExit
    // casts it back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// Drops libjpeg's warnings and trace messages. Warnings do not stop the decoding, so a slightly
// faulty picture still yields rows.
void jpegSilence(j_common_ptr, int) {}

// The part of the JPEG decoding that may jump: fills out (reached through a pointer that does
// not change) and returns the error.
PictureError decodeJpegRows(const uint8_t* bytes, size_t length, DecodedPicture* out,
                            uint64_t maxPixels, jpeg_decompress_struct* info, JpegErrors* errors) {
    // Set before the first libjpeg call, so an error in any of them lands here with a non-zero
    // value. The jump skips the rest of this function; the caller does the clean-up.
    if (setjmp(errors->back)) return PictureError::Damaged;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return PictureError::Damaged;
    // Has to come after jpeg_read_header, which sets a default, and before jpeg_start_decompress,
    // which acts on it. Blue, green, red is the byte order that colourAt expects of 24-bit rows,
    // so scanlines go in without swapping.
    info->out_color_space = JCS_EXT_BGR;
    if (info->image_width > 65535 || info->image_height > 65535) return PictureError::TooLarge;
    const PictureError e = prepare24(*out, info->image_width, info->image_height, maxPixels);
    if (e != PictureError::None) return e;
    jpeg_start_decompress(info);
    // The rows were sized from the header, so the final output must have the same dimensions and
    // three bytes per pixel, or a scanline would not fit its row.
    if (info->output_components != 3 || info->output_width != out->info.width ||
        info->output_height != out->info.height)
        return PictureError::Damaged;
    // jpeg_read_scanlines advances output_scanline itself; the row pointer is therefore worked out
    // anew before each call.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = rowFromTop(*out, info->output_scanline);
        if (jpeg_read_scanlines(info, &row, 1) != 1) return PictureError::Damaged;
    }
    jpeg_finish_decompress(info);
    return PictureError::None;
}

uint32_t readLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A channel value scaled to 0..255 by its mask.
uint32_t scaleChannel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t maximum = mask >> shift;
    // Half the maximum is added to round to nearest. With mask 0x7C00 the maximum is 31: a value
    // of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255. An 8-bit channel comes out unchanged.
    return (((pixel & mask) >> shift) * 255u + maximum / 2) / maximum;
}

struct ChannelMasks {
    uint32_t red, green, blue;
};

// The first three palette entries can hold the red, green and blue masks; if one of them is zero,
// the 5-5-5 or 8-8-8 defaults apply. For 8-bit pictures the result may be made of plain palette
// colours, which does no harm as colourAt uses the masks only at 16 and 32 bits.
ChannelMasks masksOf(const ImageInfo& info) {
    if (info.paletteCount >= 3 && info.palette.size() >= 12) {
        ChannelMasks m{readLe32(&info.palette[0]), readLe32(&info.palette[4]),
                       readLe32(&info.palette[8])};
        if (m.red && m.green && m.blue) return m;
    }
    if (info.bitsPerPixel == 16) return {0x7C00, 0x03E0, 0x001F};
    return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

// The picture's pixel at (x, y) from the top as 0x00RRGGBB; the caller keeps inside.
uint32_t colourAt(const DecodedPicture& p, const ChannelMasks& m, int32_t x, int32_t y) {
    const ImageInfo& info = p.info;
    const uint8_t* row = p.rows() + size_t{info.stride} * static_cast<size_t>(info.height - 1 - y);
    switch (info.bitsPerPixel) {
        case 8: {
            const uint32_t index = row[x];
            // An index beyond the palette reads as black. Both limits are tested because the
            // stated count may exceed the bytes present: entry 2 needs bytes 8 to 11.
            if (index >= static_cast<uint32_t>(info.paletteCount) ||
                index * 4 + 3 >= info.palette.size())
                return 0;
            const uint8_t* e = &info.palette[index * 4];
            return uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
        }
        case 16: {
            const uint8_t* q = row + static_cast<size_t>(x) * 2;
            const uint32_t v = uint32_t{q[0]} | uint32_t{q[1]} << 8;
            return scaleChannel(v, m.red) << 16 | scaleChannel(v, m.green) << 8 |
                   scaleChannel(v, m.blue);
        }
        case 24: {
            const uint8_t* q = row + static_cast<size_t>(x) * 3;
            return uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
        }
        default: {
            const uint32_t v = readLe32(row + static_cast<size_t>(x) * 4);
            return scaleChannel(v, m.red) << 16 | scaleChannel(v, m.green) << 8 |
                   scaleChannel(v, m.blue);
        }
    }
}

// Writes the low byte first and touches only the bytes of this pixel, so the next pixel in a
// packed 24-bit row is left alone.
void writePixel(uint8_t* p, int32_t bytes, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    if (bytes > 1) p[1] = static_cast<uint8_t>(value >> 8);
    if (bytes > 2) p[2] = static_cast<uint8_t>(value >> 16);
    if (bytes > 3) p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

void ReportPictureBudget(const char* name, uint64_t width, uint64_t height) {
    std::string text = platform::utf8ToSjis("画像が大きすぎるため読み込みませんでした: ");
    // The name is appended after the conversion, so its bytes go into the message as they were
    // given. A null name adds nothing.
    text += name && *name ? name : "";
    // Callers that do not know the size pass zeros, and the brackets are then left out.
    if (width && height)
        text += " (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    showMessage(text.c_str(), "Picture Error", kMessageOk);
}

const char* pictureErrorText(PictureError error) {
    switch (error) {
        case PictureError::None:
            return "no error";
        case PictureError::NotAPicture:
            return "not a PNG or JPEG picture";
        case PictureError::Damaged:
            return "damaged picture data";
        case PictureError::TooLarge:
            return "picture too large";
        case PictureError::NoMemory:
            return "out of memory";
    }
    // Reached only by a value outside the enumeration. As the switch has no default, a compiler
    // can warn when a new error lacks its text.
    return "unknown error";
}

PictureError DecodePng(const uint8_t* bytes, size_t length, DecodedPicture& out,
                       uint64_t maxPixels) {
    // Emptying the picture first means that even the early returns leave no rows of an earlier
    // picture behind.
    clearPicture(out);
    if (!bytes || length < 8 || png_sig_cmp(bytes, 0, 8) != 0) return PictureError::NotAPicture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        png_image_free(&image);
        return PictureError::Damaged;
    }
    // Must be set between the two read calls: libpng then converts grey, palette and 16-bit
    // pictures alike to four bytes per pixel, so the loop below handles a single layout.
    image.format = PNG_FORMAT_BGRA;
    // The limits are checked on the header's size, before the buffer for the pixels is allocated
    // and anything is unpacked.
    PictureError e = prepare24(out, image.width, image.height, maxPixels);
    if (e != PictureError::None) {
        png_image_free(&image);
        clearPicture(out);
        return e;
    }
    std::vector<uint8_t> bgra;
    bgra.resize(size_t{image.width} * image.height * 4);
    // A row stride of 0 means tightly packed rows, top row first. On success this call also
    // releases the image's internal data, so only the failure paths free it.
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        clearPicture(out);
        return PictureError::Damaged;
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* s = bgra.data() + size_t{y} * image.width * 4;
        uint8_t* d = rowFromTop(out, y);
        for (uint32_t x = 0; x < image.width; ++x, s += 4, d += 3) {
            // Alpha is reduced to yes or no: 127 becomes the key colour, 128 keeps its full colour
            // with no blending.
            if (s[3] < 128) {
                d[0] = kKeyBlue;
                d[1] = kKeyGreen;
                d[2] = kKeyRed;
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
    return PictureError::None;
}

PictureError DecodeJpeg(const uint8_t* bytes, size_t length, DecodedPicture& out,
                        uint64_t maxPixels) {
    clearPicture(out);
    if (!bytes || length < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return PictureError::NotAPicture;
    // Both structs live here and not in decodeJpegRows, so they outlast a jump and the destroy
    // call below runs on every outcome.
    jpeg_decompress_struct info;
    JpegErrors errors;
    // Zeroing lets jpeg_destroy_decompress run even when jpeg_create_decompress fails before it
    // has set anything up.
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.manager);
    // The overrides must follow jpeg_std_error, which fills in all handlers. The default
    // error_exit would end the program.
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegSilence;
    const PictureError e = decodeJpegRows(bytes, length, &out, maxPixels, &info, &errors);
    jpeg_destroy_decompress(&info);
    if (e != PictureError::None) clearPicture(out);
    return e;
}

// The leading bytes decide, not a file name or kind. Data that starts with FF D8 but lacks the
// third FF still goes to DecodeJpeg, which answers NotAPicture.
PictureError DecodePicture(const uint8_t* bytes, size_t length, DecodedPicture& out,
                           uint64_t maxPixels) {
    if (bytes && length >= 8 && png_sig_cmp(bytes, 0, 8) == 0)
        return DecodePng(bytes, length, out, maxPixels);
    if (bytes && length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return DecodeJpeg(bytes, length, out, maxPixels);
    clearPicture(out);
    return PictureError::NotAPicture;
}

bool PictureIsSound(const DecodedPicture& picture) {
    const ImageInfo& info = picture.info;
    if (CheckImageInfo(info, picture.rowBytes()) != BitmapError::None) return false;
    if (info.width == 0 || info.height == 0 || !picture.rows()) return false;
    // An 8-bit picture without a palette would have no colours to look up.
    if (info.bitsPerPixel == 8 && (info.paletteCount <= 0 || info.palette.empty())) return false;
    return true;
}

int LoadPictureFile(RenderState& state, const char* name, DecodedPicture* out) {
    if (!name || !*name || !out) return 0;
    const uint64_t maxPixels = state.budget.maxPixels;
    // Shared exit for both budget failures: it tells the user, empties the picture and yields the
    // 0 that the caller returns.
    auto tooLarge = [&](uint64_t width, uint64_t height) {
        ReportPictureBudget(name, width, height);
        clearPicture(*out);
        return 0;
    };
    // A callback, when set, replaces the data index entirely; what it delivers must still pass the
    // soundness check.
    if (state.loadPicture) return state.loadPicture(name, out) && PictureIsSound(*out) ? 1 : 0;
    if (!state.dataIndex || !state.tables) return 0;
    LoadResult result =
        state.dataIndex->LoadDataFile(*state.tables, state.dataDirectory, name, kind::PictureMask);
    if (!result) {
        if (state.script)
            SetCommandErrorCause(*state.script,
                                 DescribeLoadFailure(*state.dataIndex, name, kind::PictureMask,
                                                     result.error(), "picture"));
        return 0;
    }
    LoadedData& loaded = *result;
    if (const ImageInfo* info = loaded.image()) {
        // An already unpacked image takes over the loaded block by move. The owned buffer is
        // emptied so that the rows have a single holder.
        out->owned.clear();
        out->info = *info;
        out->pooled = std::move(loaded.pooled);
        if (!PictureIsSound(*out)) {
            clearPicture(*out);
            return 0;
        }
        if (uint64_t{info->width} * info->height > maxPixels)
            return tooLarge(info->width, info->height);
        return 1;
    }
    const uint32_t entryKind = loaded.entry->kind;
    // The entry's kind only has to say PNG or JPEG; which of the two it is gets decided by the
    // data in DecodePicture.
    if ((entryKind & (kind::Png | kind::Jpeg)) == 0) return 0;
    const PictureError e = DecodePicture(loaded.data(), loaded.size(), *out, maxPixels);
    // The decoder returns no dimensions with its error, so the message goes out without them.
    // Other decoding errors return 0 with no message.
    if (e == PictureError::TooLarge) return tooLarge(0, 0);
    return e == PictureError::None ? 1 : 0;
}

bool ConvertPictureRows(const DecodedPicture& picture, const PixelFormat& format, uint8_t* out,
                        int32_t pitch, int32_t width, int32_t height) {
    if (!format.drawable() || !out || !PictureIsSound(picture)) return false;
    const ImageInfo& info = picture.info;
    const ChannelMasks masks = masksOf(info);
    // Copies the overlap from the top left corner: a 150 x 120 picture into a 200 x 100 area gives
    // 150 x 100 pixels, and the rest of the area keeps its contents. Output rows run from the top
    // down, while the stored ones run upwards.
    const int32_t w = std::min<int32_t>(width, info.width);
    const int32_t h = std::min<int32_t>(height, info.height);
    const int32_t bytes = format.bytesPerPixel();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = out + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int32_t x = 0; x < w; ++x, d += bytes)
            writePixel(d, bytes, format.convertColour(colourAt(picture, masks, x, y)));
    }
    return true;
}

// Coordinates outside the picture give 0. The picture itself is not checked here, so the caller
// must have passed it through PictureIsSound.
uint8_t PictureGreyAt(const DecodedPicture& picture, int32_t x, int32_t y) {
    const ImageInfo& info = picture.info;
    if (x < 0 || y < 0 || x >= info.width || y >= info.height) return 0;
    const uint32_t c = colourAt(picture, masksOf(info), x, y);
    // A plain average with equal weights, rounded down: pure red gives 255 / 3 = 85, white gives
    // 255.
    return static_cast<uint8_t>(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
}

std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> file;
    if (!pixels || width <= 0 || height <= 0) return file;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        // Pixels come in as 0x00RRGGBB, top row first; the highest byte is dropped, so the file
        // has no alpha.
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer this call only works out the size needed; the second call does the
    // writing. An empty vector tells the caller of a failure.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return file;
    file.resize(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), 0, nullptr)) {
        file.clear();
        return file;
    }
    // The second call sets size to the bytes really written, and the vector is cut to that.
    file.resize(size);
    return file;
}

}  // namespace tov
