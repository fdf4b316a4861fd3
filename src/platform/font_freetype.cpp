// FreeType fonts with the Windows cell metrics, 65-level grey and solid glyphs, and their cache.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <mutex>
#include <unordered_map>

#include "platform/fonts.h"
#include "platform/platform.h"

namespace tov::platform {

namespace {

// A cache bigger than any page of text but small enough that a long game does not grow it
// without end.
constexpr size_t kGlyphCacheLimit = 4096;
// Bounds the request in both directions before create() negates or multiplies it.
constexpr int32_t kHeightLimit = 2048;

bool isLeadByte(unsigned char c) {
    // Lead bytes of two-byte Shift-JIS characters. The gap from 0xA0 to 0xDF holds single-byte
    // codes, among them the half-width katakana.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The one FreeType library of the process. Faces are created under the lock; each face is then
// used by its own font only.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    std::mutex lock;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    // Runs at process exit. Fonts must be gone by then, because FT_Done_FreeType also frees the
    // faces still open and ~Impl uses this object's lock.
    ~FreeTypeLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

FreeTypeLibrary& freeType() {
    static FreeTypeLibrary instance;
    return instance;
}

// The first code point of UTF-8 text (U+FFFD when there is none).
uint32_t firstCodePoint(const std::string& s) {
    if (s.empty()) return 0xFFFD;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (p[0] < 0x80) return p[0];
    size_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
    if (s.size() < n) return 0xFFFD;
    // Keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // E3 81 82 gives 3, then 0xC1, then 0x3042.
    uint32_t c = p[0] & (0x3F >> (n - 1));
    for (size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
    return c;
}

}  // namespace

// Needs i < text.size(). The bytes 82 A0 give 0x82A0 and size 2; a lead byte that ends the text is
// returned alone with size 1.
uint16_t sjisCodeAt(std::string_view text, size_t i, size_t* size) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isLeadByte(c) && i + 1 < text.size()) {
        if (size) *size = 2;
        return static_cast<uint16_t>(c * 256 + static_cast<unsigned char>(text[i + 1]));
    }
    if (size) *size = 1;
    return c;
}

// The face has a single glyph slot, which each load overwrites, and neither the slot nor the
// caches are locked. One font must therefore not be used by two threads at once.
struct Font::Impl {
    FT_Face face = nullptr;
    FaceMatch match;
    FontMetrics metrics;
    bool embolden = false;
    std::unordered_map<uint16_t, Glyph> grey;
    std::unordered_map<uint16_t, Glyph> mono;
    std::unordered_map<uint16_t, int32_t> advances;
    std::unordered_map<uint16_t, FT_UInt> indices;

    ~Impl() {
        if (face) {
            // Closing a face changes the library's own list of faces, which all fonts share.
            std::lock_guard<std::mutex> guard(freeType().lock);
            FT_Done_Face(face);
        }
    }

    // Undoes sjisCodeAt: a code above 0xFF is split back into two bytes, converted to UTF-8 and
    // looked up by code point. A character the face lacks gives index 0, the face's missing-glyph
    // shape, which is cached like any other.
    FT_UInt glyphIndex(uint16_t code) {
        auto it = indices.find(code);
        if (it != indices.end()) return it->second;
        char bytes[2];
        size_t n = 0;
        if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
        bytes[n++] = static_cast<char>(code & 0xFF);
        const uint32_t cp = firstCodePoint(sjisToUtf8(std::string_view(bytes, n)));
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        indices.emplace(code, index);
        return index;
    }

    // Loads the outline of code into the face's slot, hinted for the mode, bold when asked.
    bool load(uint16_t code, GlyphMode mode) {
        const FT_Int32 flags =
            FT_LOAD_NO_BITMAP |
            (mode == GlyphMode::Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(face, glyphIndex(code), flags) != 0) return false;
        // This also widens the slot's advance, so advance() measures bold text with the added
        // weight.
        if (embolden) FT_GlyphSlot_Embolden(face->glyph);
        return true;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::create(const FontRequest& request, std::string* error) {
    auto fail = [&](const char* why) -> std::unique_ptr<Font> {
        if (error) *error = why;
        return nullptr;
    };
    if (request.height > kHeightLimit || request.height < -kHeightLimit) {
        return fail("font height out of range");
    }
    std::optional<FaceMatch> match = findFace(request.face);
    if (!match) return fail("no such face");
    FreeTypeLibrary& ft = freeType();
    auto impl = std::make_unique<Impl>();
    {
        // The lock must end with this block: a later failure return destroys impl, whose
        // destructor takes the same non-recursive mutex to close the face.
        std::lock_guard<std::mutex> guard(ft.lock);
        if (!ft.library) return fail("FreeType is not available");
        if (FT_New_Face(ft.library, match->file.c_str(), match->index, &impl->face) != 0) {
            impl->face = nullptr;
            return fail("the face file cannot be opened");
        }
    }
    FT_Face face = impl->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return fail("the face is not scalable");
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    // Windows measures a positive height as the cell: winAscent + winDescent of the OS/2 table.
    int64_t winAscent = face->ascender, winDescent = -face->descender;
    // The face's own ascender and descender stay in use when the table is absent, is marked by
    // version 0xFFFF, or holds zeros.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
    }
    if (winAscent + winDescent <= 0) return fail("the face has no vertical metrics");
    const int64_t upem = face->units_per_EM;
    int32_t height = request.height == 0 ? 12 : request.height;
    int64_t em64;  // the em size in 1/64 pixel
    if (height > 0) {
        // With 1000 units per em and a cell of 800 + 400 units, height 24 gives 24 * 1000 * 64 /
        // 1200 = 1280, an em of 20 pixels.
        em64 = int64_t{height} * upem * 64 / (winAscent + winDescent);
    } else {
        // A negative height names the em itself and the cell is derived from it: with the same
        // face, -20 gives 1280 here and a height of 24 below.
        em64 = int64_t{-height} * 64;
        height = static_cast<int32_t>(((winAscent + winDescent) * em64 / upem + 32) >> 6);
    }
    if (em64 < 64) em64 = 64;
    // At 72 dpi a point is one pixel, so em64 passes through unscaled.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em64), 72, 72) != 0) {
        return fail("the face cannot take this size");
    }
    FontMetrics& m = impl->metrics;
    m.height = height;
    m.ascent = static_cast<int32_t>((winAscent * em64 / upem + 32) >> 6);
    // Rounding can lift the ascent above the requested cell; the clamp keeps the descent from
    // going negative, and the two always add up to height.
    if (m.ascent > height) m.ascent = height;
    m.descent = height - m.ascent;
    m.emPixels = static_cast<int32_t>((em64 + 32) >> 6);
    // Weight is added artificially only when the matched face is not bold already.
    impl->embolden = request.weight >= 600 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    impl->match = std::move(*match);
    std::unique_ptr<Font> font(new Font(std::move(impl)));
    // Must come after the size and embolden are set, since advance() loads the glyph with both and
    // caches the result.
    font->impl_->metrics.averageWidth = font->advance('x');
    return font;
}

const FontMetrics& Font::metrics() const {
    return impl_->metrics;
}
const FaceMatch& Font::face() const {
    return impl_->match;
}

// Measures with the grey hinting for both modes, so text takes the same width whether drawn grey
// or solid. A glyph that fails to load is cached with width 0.
int32_t Font::advance(uint16_t code) {
    Impl& d = *impl_;
    auto it = d.advances.find(code);
    if (it != d.advances.end()) return it->second;
    int32_t a = 0;
    if (d.load(code, GlyphMode::Grey))
        a = static_cast<int32_t>((d.face->glyph->advance.x + 32) >> 6);
    if (d.advances.size() >= kGlyphCacheLimit * 4) d.advances.clear();
    d.advances.emplace(code, a);
    return a;
}

// The pointer returned stays good until this mode's cache fills up and is cleared, so callers must
// not keep it across further glyph() calls. Null means the glyph could not be loaded or rendered,
// and that is not cached.
const Glyph* Font::glyph(uint16_t code, GlyphMode mode) {
    Impl& d = *impl_;
    auto& cache = mode == GlyphMode::Mono ? d.mono : d.grey;
    auto it = cache.find(code);
    if (it != cache.end()) return &it->second;
    // Has to precede load(): on a cache miss advance() loads into the same slot and would replace
    // the outline about to be rendered.
    const int32_t adv = advance(code);
    if (!d.load(code, mode)) return nullptr;
    FT_GlyphSlot slot = d.face->glyph;
    if (FT_Render_Glyph(
            slot, mode == GlyphMode::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
        return nullptr;
    }
    Glyph g;
    g.advance = adv;
    const FT_Bitmap& bm = slot->bitmap;
    // A blank such as the space has no bitmap; it is cached with its advance and no bits.
    if (bm.width > 0 && bm.rows > 0) {
        g.blackBoxX = static_cast<int32_t>(bm.width);
        g.blackBoxY = static_cast<int32_t>(bm.rows);
        g.originX = slot->bitmap_left;
        g.originY = slot->bitmap_top;
        // Rows are padded to a multiple of four bytes: a width of 9 gives a pitch of 12.
        g.pitch = (g.blackBoxX + 3) & ~3;
        g.bits.assign(static_cast<size_t>(g.pitch) * static_cast<size_t>(g.blackBoxY), 0);
        const int srcPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        for (int32_t y = 0; y < g.blackBoxY; ++y) {
            // A negative pitch means the bitmap's rows are stored bottom first, so they are read
            // in reverse to keep bits running from the top down.
            const int32_t srcRow = bm.pitch < 0 ? g.blackBoxY - 1 - y : y;
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(srcRow) * srcPitch;
            uint8_t* dst = g.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(g.pitch);
            for (int32_t x = 0; x < g.blackBoxX; ++x) {
                if (mode == GlyphMode::Mono) {
                    // Solid bitmaps pack eight pixels to a byte, leftmost in the high bit: x = 10
                    // tests 0x20 of byte 1. A set pixel becomes 64, the full level of the grey
                    // scale.
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 64 : 0;
                } else {
                    // 256 levels to the 65 of the Windows grey outline, rounded.
                    dst[x] = static_cast<uint8_t>((src[x] * 64 + 127) / 255);
                }
            }
        }
    }
    if (cache.size() >= kGlyphCacheLimit) cache.clear();
    return &cache.emplace(code, std::move(g)).first->second;
}

// Returns the width of the whole text even when it passes maxExtent, while fit gets the length in
// bytes of the longest start that fits. Three two-byte characters 12 wide with maxExtent 30 give a
// width of 36 and a fit of 4.
int32_t Font::textExtent(std::string_view sjis, int32_t maxExtent, int32_t* fit) {
    int32_t width = 0;
    int32_t fitted = 0;
    bool fitting = true;
    for (size_t i = 0; i < sjis.size();) {
        size_t n = 1;
        const uint16_t code = sjisCodeAt(sjis, i, &n);
        width += advance(code);
        i += n;
        if (fitting && width <= maxExtent) {
            fitted = static_cast<int32_t>(i);
        } else {
            fitting = false;
        }
    }
    if (fit) *fit = maxExtent < 0 ? 0 : fitted;
    return width;
}

}  // namespace tov::platform
