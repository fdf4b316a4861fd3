// Tests of the pictures: PNG and JPEG decoding (sound, damaged and oversized data), row
// conversion of bitmaps into surface formats, grey levels, and loading through the data index.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE declared first
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "base/host.h"
#include "config/script_tables.h"
#include "data/data_index.h"
#include "render/picture.h"
#include "render/sprite_tree.h"
#include "support/data_archive.h"
#include "support/render_fixture.h"

namespace tov {
namespace {

// Feeds encoded and hand-built pictures to the decoders, the row converter and the sprite loader,
// and compares the pixels or error that come back. Small builders make the inputs: a PNG with
// alpha, a one-colour JPEG, and a PNG that is little more than a header. Decoded rows lie
// bottom-up with bytes in blue, green, red order, so a shared reader turns a position counted from
// the top into one colour number. The loading tests write files into a temporary game directory,
// point the render state at it, and then create sprites by file name.
uint32_t rowColour(const DecodedPicture& p, int x, int y) {
    // Row 0 in memory is the bottom of the picture, so the row index is flipped: with height 2, y
    // = 0 reads stored row 1. The step is the stride and not width * 3, because rows are padded.
    const uint8_t* row =
        p.rows() + size_t{p.info.stride} * static_cast<size_t>(p.info.height - 1 - y);
    return uint32_t{row[x * 3 + 2]} << 16 | uint32_t{row[x * 3 + 1]} << 8 | row[x * 3];
}

// Uses libpng's simplified writer, called twice: once to learn the size and once to write. The
// rgba bytes are tightly packed from the top row down, since a row stride of 0 lets libpng derive
// it from the width.
std::vector<uint8_t> rgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image;
    // libpng requires the structure to be zeroed, its opaque pointer included, before the version
    // is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A null buffer makes the call report the needed byte count in size and write nothing.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
    // The second call sets size to the bytes really written, so the vector ends exactly where the
    // PNG does.
    file.resize(size);
    return file;
}

// Compresses one repeated row with libjpeg into memory that the library allocates, then copies the
// result into a vector.
std::vector<uint8_t> solidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null pointer and a size of 0 tell jpeg_mem_dest to allocate the buffer itself and enlarge
    // it when needed. The caller then owns that buffer.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so they come after it; the quality then changes the
    // tables they set up.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    // Finishing flushes the last data and sets out and size to their final values, so the copy
    // must wait until here.
    jpeg_finish_compress(&info);
    std::vector<uint8_t> file(out, out + size);
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress does not release the memory destination's buffer, so it is freed here,
    // after the copy.
    std::free(out);
    return file;
}

// Appends the highest byte first, the order PNG uses for its numbers: 13 becomes 00 00 00 0D.
void put32be(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// A PNG whose header claims width x height (with right checksums) and no pixel data.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A PNG checksum covers the chunk type and its data but not the length, so both are gathered
    // here before the length is known to the file.
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    put32be(chunk, width);
    put32be(chunk, height);
    // The rest of the header: 8 bits per channel, colour type 2 (RGB), then compression, filter
    // and interlace methods of 0.
    for (uint8_t b : {8, 2, 0, 0, 0}) chunk.push_back(b);
    // The length counts the data alone: 4 bytes of width, 4 of height and 5 more make 13, although
    // chunk holds 17 bytes with its type.
    put32be(v, 13);
    v.insert(v.end(), chunk.begin(), chunk.end());
    put32be(v, static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
    // An empty data chunk: the header is read up to it.
    const uint8_t idat[] = {'I', 'D', 'A', 'T'};
    put32be(v, 0);
    v.insert(v.end(), idat, idat + 4);
    put32be(v, static_cast<uint32_t>(crc32(0, idat, 4)));
    return v;
}

TEST(Picture, PngRoundTripAndTransparency) {
    const uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    const std::vector<uint8_t> png = EncodePng(pixels, 3, 2);
    ASSERT_FALSE(png.empty());
    DecodedPicture p;
    ASSERT_EQ(DecodePicture(png.data(), png.size(), p), PictureError::None);
    EXPECT_EQ(p.info.bitsPerPixel, 24);
    EXPECT_EQ(p.info.width, 3);
    EXPECT_EQ(p.info.height, 2);
    // Three pixels take 9 bytes, padded up to a multiple of 4.
    EXPECT_EQ(p.info.stride, 12u);
    EXPECT_TRUE(PictureIsSound(p));
    // The source pixels run row by row from the top, so i = 4 is x = 1, y = 1. A decoder that left
    // the rows unflipped would fail here.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rowColour(p, i % 3, i / 3), pixels[i]) << i;

    // Alpha below half becomes the colour key, so the part stays transparent.
    const std::vector<uint8_t> rgba = {200, 10, 20, 255, 200, 10, 20, 127,
                                       1,   2,  3,  128, 9,   9,  9,  0};
    // Alpha 127 and 128 lie on either side of the limit: the first pixel turns into the key
    // 0x00FF00, the second keeps its colour 0x010203.
    const std::vector<uint8_t> alpha = rgbaPng(2, 2, rgba);
    ASSERT_EQ(DecodePng(alpha.data(), alpha.size(), p), PictureError::None);
    EXPECT_EQ(rowColour(p, 0, 0), 0xC80A14u);
    EXPECT_EQ(rowColour(p, 1, 0), 0x00FF00u);
    EXPECT_EQ(rowColour(p, 0, 1), 0x010203u);
    EXPECT_EQ(rowColour(p, 1, 1), 0x00FF00u);
}

// Neither 17 nor 9 is a multiple of the 8-pixel JPEG block, so the pixel read at (16, 8) comes
// from a partly filled block at the right and bottom edges. Each channel may differ by 3 because
// JPEG is lossy even at quality 100.
TEST(Picture, JpegDecodes) {
    const std::vector<uint8_t> jpeg = solidJpeg(17, 9, 200, 100, 50);
    DecodedPicture p;
    ASSERT_EQ(DecodePicture(jpeg.data(), jpeg.size(), p), PictureError::None);
    EXPECT_EQ(p.info.width, 17);
    EXPECT_EQ(p.info.height, 9);
    const uint32_t c = rowColour(p, 16, 8);
    EXPECT_NEAR(static_cast<int>(c >> 16), 200, 3);
    EXPECT_NEAR(static_cast<int>(c >> 8 & 0xFF), 100, 3);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 50, 3);
}

TEST(Picture, BadDataIsRefusedWithAReason) {
    const uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    std::vector<uint8_t> png = EncodePng(pixels, 2, 2);
    const std::vector<uint8_t> jpeg = solidJpeg(16, 16, 1, 2, 3);
    struct Case {
        std::vector<uint8_t> bytes;
        PictureError expected;
    };
    std::vector<uint8_t> flipped = png;
    // Inverting one byte in the middle keeps the length and the signature, so the file is still
    // taken for a PNG and fails later on its contents.
    flipped[flipped.size() / 2] ^= 0xFF;
    // Cutting the PNG to 20 bytes ends it inside the header, after 8 signature bytes, the length,
    // the type and the width. Three bytes of JPEG are enough to be taken for one, hence Damaged
    // and not NotAPicture. A width of 70000 is refused although 70000 x 2 is a mere 140,000
    // pixels, so a side has a limit of its own; 7000 x 6000 is refused for its 42,000,000 pixels.
    // A width of 0 counts as damage, not as an empty picture.
    const std::vector<Case> cases = {
        {{}, PictureError::NotAPicture},
        {{'B', 'M', 0, 0}, PictureError::NotAPicture},
        {std::vector<uint8_t>(png.begin(), png.begin() + 20), PictureError::Damaged},
        {std::vector<uint8_t>(png.begin(), png.end() - 20), PictureError::Damaged},
        {flipped, PictureError::Damaged},
        {std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40), PictureError::Damaged},
        {std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 3), PictureError::Damaged},
        {pngHeaderOnly(70000, 2), PictureError::TooLarge},
        {pngHeaderOnly(20000, 20000), PictureError::TooLarge},
        // 1.4 KB declaring 7000 x 6000 once cost 300 MB before the decoder found out.
        {pngHeaderOnly(7000, 6000), PictureError::TooLarge},
        {pngHeaderOnly(0, 5), PictureError::Damaged},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // A new picture for each case, so whatever is found in it afterwards was put there by this
        // call.
        DecodedPicture p;
        const PictureError e = DecodePicture(cases[i].bytes.data(), cases[i].bytes.size(), p);
        EXPECT_EQ(e, cases[i].expected) << pictureErrorText(e);
        EXPECT_FALSE(PictureIsSound(p)) << "nothing is left behind";
        EXPECT_TRUE(p.owned.empty());
    }
}

TEST(Picture, BitmapRowsConvertIntoEachSurfaceFormat) {
    // 8-bit through the palette, 16-bit 5-5-5 by its masks, 32-bit by its masks; bottom-up.
    DecodedPicture indexed;
    indexed.info.bitsPerPixel = 8;
    indexed.info.width = 2;
    indexed.info.height = 2;
    indexed.info.stride = 4;
    indexed.info.paletteCount = 3;
    // Palette entries are blue, green, red and a spare byte: entry 0 is red, entry 1 blue, entry 2
    // grey.
    indexed.info.palette = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0, 0x80, 0x80, 0x80, 0};
    indexed.owned = {2, 1, 0, 0, 0, 7, 0, 0};  // bottom row: 2, 1; top row: 0, 7 (out of range)
    DecodedPicture wide;
    wide.info.bitsPerPixel = 16;
    wide.info.width = 1;
    wide.info.height = 1;
    wide.info.stride = 4;
    wide.info.paletteCount = 3;
    // At 16 bits the palette bytes hold three little-endian masks instead of colours: 0x7C00 for
    // red, 0x03E0 for green and 0x001F for blue.
    wide.info.palette = {0x00, 0x7C, 0, 0, 0xE0, 0x03, 0, 0, 0x1F, 0, 0, 0};
    wide.owned = {0x1F, 0x7C, 0, 0};  // red 31, blue 31
    // Positions count from the top of the converted output, while the source rows above are stored
    // from the bottom. Pixel (0, 0) of the indexed picture is therefore byte 4 of its data, index
    // 0, red.
    struct Case {
        const DecodedPicture* picture;
        PixelFormat format;
        int x, y;
        uint32_t pixel;
    };
    const Case cases[] = {
        {&indexed, PixelFormat::xrgb8888(), 0, 0, 0xFF0000},
        {&indexed, PixelFormat::xrgb8888(), 1, 0, 0x000000},
        {&indexed, PixelFormat::xrgb8888(), 0, 1, 0x808080},
        {&indexed, PixelFormat::xrgb8888(), 1, 1, 0x0000FF},
        {&indexed, PixelFormat::rgb565(), 0, 0, 0xF800},
        {&indexed, PixelFormat::bgr24(), 1, 1, 0x0000FF},
        {&wide, PixelFormat::xrgb8888(), 0, 0, 0xFF00FF},
        {&wide, PixelFormat::rgb555(), 0, 0, 0x7C1F},
    };
    for (const Case& c : cases) {
        // The filler 0xAA keeps an unwritten pixel from passing as black.
        std::vector<uint8_t> out(64, 0xAA);
        const int32_t bytes = c.format.bytesPerPixel();
        const int32_t pitch = 16;
        ASSERT_TRUE(ConvertPictureRows(*c.picture, c.format, out.data(), pitch,
                                       c.picture->info.width, c.picture->info.height));
        const uint8_t* p = out.data() + c.y * pitch + c.x * bytes;
        uint32_t v = 0;
        // Puts the pixel together from its lowest byte up, for 2, 3 or 4 bytes alike. In bgr24 the
        // pixel (1, 1) starts at 16 + 3 = 19, and red in rgb565 is 31 << 11 = 0xF800.
        for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
        EXPECT_EQ(v, c.pixel) << c.format.bitsPerPixel << " " << c.x << "," << c.y;
    }
    EXPECT_EQ(PictureGreyAt(indexed, 1, 0), 0) << "an index beyond the palette reads as black";
    EXPECT_EQ(PictureGreyAt(indexed, 0, 1), 0x80);
    // The 5-bit value 31 widens to 255, so the grey is 510 / 3 = 170. A position outside the
    // picture, as on the next line, reads as 0.
    EXPECT_EQ(PictureGreyAt(wide, 0, 0), (255 + 0 + 255) / 3);
    EXPECT_EQ(PictureGreyAt(wide, 3, 3), 0);

    // Rows that the info does not fit are never used.
    DecodedPicture cut;
    cut.info.bitsPerPixel = 24;
    cut.info.width = 4;
    cut.info.height = 4;
    cut.info.stride = 12;
    // Four rows of 12 bytes need 48, and there are 40. The output of 4 rows of 16 bytes would fit
    // exactly, so the short source is the reason for the refusal.
    cut.owned.assign(40, 0);
    std::vector<uint8_t> out(64);
    EXPECT_FALSE(PictureIsSound(cut));
    EXPECT_FALSE(ConvertPictureRows(cut, PixelFormat::xrgb8888(), out.data(), 16, 4, 4));
    // The indexed picture converts above; here the target is refused, an 8-bit format without
    // channel masks.
    EXPECT_FALSE(ConvertPictureRows(indexed, PixelFormat{8, 0, 0, 0}, out.data(), 16, 2, 2));
}

TEST(Picture, SpritesLoadBitmapsPngAndJpegThroughTheDataIndex) {
    test::TempGameDir game;
    testing::RenderFixture f(32, 16, 16);
    RenderState& r = f.state();
    host().baseDirectory = game.path;
    ScriptTables tables;
    DataIndex index;
    // With no loadPicture hook set, names are looked up through dataIndex and dataDirectory, which
    // is why the sprites below ask for "pic.png" and not "Data/pic.png".
    r.loadPicture = nullptr;
    r.dataIndex = &index;
    r.tables = &tables;
    r.dataDirectory = "Data";
    const uint32_t pixels[] = {0x112233, 0x445566};
    const std::vector<uint8_t> png = EncodePng(pixels, 2, 1);
    game.write("Data/pic.png", png);
    game.write("Data/photo.jpg", solidJpeg(8, 8, 250, 250, 250));
    // A 24-bit bitmap, 2 x 1: blue then red (bytes blue, green, red), padded to 4 bytes.
    game.write("Data/pic.bmp", test::bitmapFile(24, 2, 1, {}, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0}));
    game.write("Data/notes.txt", std::string("not a picture"));
    game.write("Data/fake.png", std::string("\x89PNG but not really"));

    Sprite* a = CreateSprite(r, "a", "", 0, 0, 0, "pic.png", nullptr, 0, load_option::File);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->image->width(), 2);
    EXPECT_EQ(f.colourAt(*a->image, 1, 0), 0x445566u);
    Sprite* b = CreateSprite(r, "b", "", 0, 0, 0, "pic.bmp", nullptr, 0, load_option::File);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(f.colourAt(*b->image, 0, 0), 0x0000FFu);
    EXPECT_EQ(f.colourAt(*b->image, 1, 0), 0xFF0000u);
    Sprite* c = CreateSprite(r, "c", "", 0, 0, 0, "photo.jpg", nullptr, 0, load_option::File);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->image->height(), 8);
    // The photo was written as grey 250; the margin of 5 allows for JPEG loss.
    EXPECT_GE(f.colourAt(*c->image, 7, 7) & 0xFF, 245u);
    // Raw bytes of other kinds, and a damaged PNG, never become rows.
    for (const char* name : {"notes.txt", "fake.png", "missing.png"}) {
        DecodedPicture p;
        EXPECT_EQ(LoadPictureFile(r, name, &p), 0) << name;
    }
    // The file pool does not belong to the test, so what the loads left in it is dropped before
    // the temporary directory goes.
    filePool().releaseAll();
}

// One picture over its pixel budget, and images over the budget of all surfaces, are refused
// with a message that names the picture; freed images give their share back.
TEST(Picture, TheBudgetRefusesWhatDoesNotFitAndNamesThePicture) {
    test::TempGameDir game;
    testing::RenderFixture f(32, 16, 16);
    RenderState& r = f.state();
    host().baseDirectory = game.path;
    ScriptTables tables;
    DataIndex index;
    r.loadPicture = nullptr;
    r.dataIndex = &index;
    r.tables = &tables;
    r.dataDirectory = "Data";
    // Nine black pixels serve both files: the 3 x 1 picture takes the first three, the 3 x 3
    // picture the whole array.
    const uint32_t pixels[9] = {};
    game.write("Data/small.png", EncodePng(pixels, 3, 1));
    game.write("Data/nine.png", EncodePng(pixels, 3, 3));
    game.write("Data/huge.png", pngHeaderOnly(7000, 6000));
    auto messages = [&] { return platform::shownMessages(*host().backend); };
    // Messages may have been shown earlier, so the check below counts from here and expects
    // exactly one more.
    const size_t before = messages().size();

    EXPECT_EQ(CreateSprite(r, "h", "", 0, 0, 0, "huge.png", nullptr, 0, load_option::File),
              nullptr);
    ASSERT_EQ(messages().size(), before + 1);
    EXPECT_NE(messages().back().find("huge.png"), std::string::npos) << messages().back();

    // Under a limit of 8 the 3-pixel picture loads and the 9-pixel one is refused.
    r.budget.maxPixels = 8;
    EXPECT_NE(CreateSprite(r, "s", "", 0, 0, 0, "small.png", nullptr, 0, load_option::File),
              nullptr);
    EXPECT_EQ(CreateSprite(r, "n", "", 0, 0, 0, "nine.png", nullptr, 0, load_option::File),
              nullptr);
    EXPECT_NE(messages().back().find("nine.png"), std::string::npos) << messages().back();
    // The usual limit returns, so that from here on the total of image bytes alone decides.
    r.budget.maxPixels = kDefaultPicturePixels;

    // Room for one more 3 x 3 image of 32 bits (12-byte rows), not two.
    r.budget.totalBytes = r.imageBytes + 36 + 20;
    // The image takes 3 x 12 = 36 bytes and leaves 20 of the budget, so the next one of 36 no
    // longer fits.
    Sprite* one = CreateSprite(r, "one", "", 0, 0, 0, "nine.png", nullptr, 0, load_option::File);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(CreateSprite(r, "two", "", 0, 0, 0, "nine.png", nullptr, 0, load_option::File),
              nullptr);
    EXPECT_NE(messages().back().find("nine.png"), std::string::npos) << messages().back();
    const Rect blank{0, 0, 3, 3};
    // A blank image made without a file draws on the same budget and is refused too.
    EXPECT_EQ(CreateSprite(r, "blank", "", 0, 0, 0, "", &blank, 0, 0), nullptr);
    // Deleting the sprite returns its 36 bytes, and the request for "two" that failed above now
    // succeeds.
    DeleteSpriteTree(r, one);
    EXPECT_NE(CreateSprite(r, "two", "", 0, 0, 0, "nine.png", nullptr, 0, load_option::File),
              nullptr);
    filePool().releaseAll();
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

// Reads a sample from the source tree. A file that cannot be opened gives an empty vector, which
// the caller has to check, as the test below does.
std::vector<uint8_t> corpusFile(const char* name) {
    std::ifstream in(std::string(TOV_SOURCE_DIR) + "/fuzz/corpus/render_picture/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Picture, OtherPngAndJpegFormsDecode) {
    struct Case {
        const char* file;
        int x, y;
        // 0xFFFFFFFF lies outside the 24-bit colours and marks a sample whose exact colour is not
        // compared. White would be 0xFFFFFF.
        uint32_t colour;
    };
    // Palette with a transparent entry, 16-bit grey with alpha, grey and progressive JPEG.
    const Case cases[] = {
        {"palette.png", 0, 0, 0xFF0000},       {"palette.png", 1, 1, 0x00FF00},
        {"palette.png", 2, 0, 0x0000FF},       {"grey_alpha16.png", 0, 0, 0xFFFFFFFF},
        {"grey_alpha16.png", 1, 1, 0x00FF00},  {"grey.jpg", 0, 0, 0xFFFFFFFF},
        {"progressive.jpg", 0, 0, 0xFFFFFFFF}, {"rgb.jpg", 0, 0, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = corpusFile(c.file);
        ASSERT_FALSE(bytes.empty());
        DecodedPicture p;
        ASSERT_EQ(DecodePicture(bytes.data(), bytes.size(), p), PictureError::None);
        EXPECT_TRUE(PictureIsSound(p));
        const uint32_t got = rowColour(p, c.x, c.y);
        if (c.colour != 0xFFFFFFFF) {
            EXPECT_EQ(got, c.colour);
        } else if (std::string(c.file).find("grey") != std::string::npos) {
            // Comparing red with blue is enough to notice a tint without fixing the grey value
            // itself.
            EXPECT_EQ(got >> 16, got & 0xFF) << "grey stays grey";
        }
    }
}

}  // namespace
}  // namespace tov
