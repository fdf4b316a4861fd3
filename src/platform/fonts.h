// Fonts and glyphs: faces found by their Windows names, Windows cell metrics, 65-level glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

// Where a face name leads: the font file, the face index in it and the family that was found.
struct FaceMatch {
    std::string file;
    int index = 0;
    std::string family;  // UTF-8
};

// Finds the face a game names (Shift-JIS bytes, as written in scripts). The Windows faces that
// games use are mapped to their metric-compatible IPA faces ("ＭＳ ゴシック" and "MS Gothic" to
// IPAGothic, "ＭＳ Ｐゴシック" and "MS PGothic" to IPAPGothic, the Mincho faces to IPAMincho and
// IPAPMincho); any other name must be a family that fontconfig knows by exactly that name
// (ASCII case ignored). An empty name is the fall-back face: fontconfig's best face for
// Japanese text. nullopt when nothing matches (an unknown name never silently becomes
// another face here; the caller decides on the fall-back). Thread-safe.
std::optional<FaceMatch> findFace(std::string_view sjisFaceName);

// The Windows meaning of a font height: a positive height is the cell height (usWinAscent +
// usWinDescent of the OS/2 table, scaled), a negative one the em height, 0 a default of 12
// pixels of cell. Weights of 600 and above are drawn bold (emboldened when the face has no
// bold form).
struct FontRequest {
    std::string_view face;  // Shift-JIS
    int32_t height = 0;
    int32_t weight = 400;
};

// The font's metrics in pixels, as the Windows text metrics give them.
struct FontMetrics {
    int32_t height = 0;   // ascent + descent
    int32_t ascent = 0;   // winAscent at the font's scale
    int32_t descent = 0;  // winDescent at the font's scale
    int32_t emPixels = 0;
    int32_t averageWidth = 0;  // the advance of a half-width 'x' (Windows reports the average)
};

enum class GlyphMode : uint8_t {
    Grey,  // 65 levels, 0..64, as the Windows grey-outline call gives them
    Mono,  // 0 or 64: the non-anti-aliased outline, for solid text
};

// One glyph. A glyph with no pixels (a space) has size() 0 and no bits; it still advances.
struct Glyph {
    int32_t blackBoxX = 0;      // width of the black box
    int32_t blackBoxY = 0;      // height of the black box
    int32_t originX = 0;        // from the pen to the left of the black box
    int32_t originY = 0;        // from the baseline up to the top of the black box
    int32_t advance = 0;        // pen advance in whole pixels
    int32_t pitch = 0;          // bytes per row: blackBoxX rounded up to a multiple of 4
    std::vector<uint8_t> bits;  // pitch x blackBoxY levels, top row first

    size_t size() const { return bits.size(); }
};

// A font: one face at one size. Not thread-safe: a font is used by one thread at a time (the
// game thread); distinct fonts may be used on distinct threads.
class Font {
  public:
    // Null when the face cannot be found or opened, or the height is absurd (beyond 2048 pixels
    // either way); error (when given) says why.
    static std::unique_ptr<Font> create(const FontRequest& request, std::string* error = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontMetrics& metrics() const;
    const FaceMatch& face() const;

    // The glyph of a character code: lead byte x 256 + trail byte for a double-byte Shift-JIS
    // character, else the byte; converted through code page 932. A code that does not convert
    // or that the face lacks gets the face's missing-glyph box. The glyph is rasterised once
    // and kept (a bounded cache per font and mode; when it is full it is emptied first), so the
    // pointer stays valid until the next glyph() call on this font. Null only when the font
    // engine itself fails to render.
    const Glyph* glyph(uint16_t code, GlyphMode mode);

    // The advance of one character code in pixels (no rasterisation).
    int32_t advance(uint16_t code);

    // The width of Shift-JIS text (a lead byte at the very end counts as a byte by itself).
    // With fit given: *fit := the bytes of the whole characters whose advances end within
    // maxExtent pixels (a negative maxExtent fits nothing).
    int32_t textExtent(std::string_view sjis, int32_t maxExtent = INT32_MAX,
                       int32_t* fit = nullptr);

  private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The character code of the Shift-JIS character at text[i] and its size in bytes (1 or 2).
uint16_t sjisCodeAt(std::string_view text, size_t i, size_t* size);

}  // namespace tov::platform
