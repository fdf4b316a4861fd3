// Font keywords, the font set-up of text windows and the anti-aliased and plain text renderers.
#include "text/glyph_render.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/host.h"
#include "base/message.h"
#include "config/text_scan.h"
#include "render/blend/blend.h"
#include "text/text_state.h"

namespace tov {

namespace {

// "ＭＳ Ｐゴシック" in Shift-JIS: the face every window falls back to.
constexpr size_t kMaxMapBytes = size_t{64} << 20;

constexpr char kFallbackFace[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

struct Keyword {
    const char* word;
    uint32_t bits;
};
constexpr Keyword kKeywords[] = {
    {"PROPOTION", font_flag::Proportional},
    {"ANTIEREA", font_flag::AntiAliased | font_flag::WorkSurface},
    {"SHADOW", font_flag::Shadow},
    {"BLOCK", font_flag::Block},
    {"NOTAUTOHEIGHT", font_flag::NotAutoHeight},
    {"FONTBOLD", font_flag::Bold},
};

// The text state's shared work, or the window's own when it was made outside a text state.
GlyphWork& work(TextWindow& window) {
    if (window.textState) return window.textState->glyphs;
    if (!window.ownGlyphs) window.ownGlyphs = std::make_unique<GlyphWork>();
    return *window.ownGlyphs;
}

int32_t runMapWidth(const TextWindow& w) {
    return std::max<int32_t>(1, int32_t{w.width} + w.charWidth);
}
int32_t runMapHeight(const TextWindow& w) {
    return std::max<int32_t>(1, w.lineHeight);
}

// A glyph level (0..64) as coverage (0..255): the table of GlyphWork, computed, so that the
// loops over glyph rows vectorise.
inline uint8_t levelOf(uint8_t level) {
    return static_cast<uint8_t>((uint32_t{level} * 255) >> 6);
}

// The frame of one glyph: each frame pixel (i, j), i <= w + 1, j <= h + 1, takes the strongest
// glyph pixel of the 3 x 3 block whose bottom-right pixel is (i, j), taken as a row maximum and
// then a column maximum. Frame pixels that glyphs share keep the stronger value.
void spreadIntoFrame(GlyphWork& g, const platform::Glyph& glyph, int32_t gx, int32_t gy) {
    const int32_t w = glyph.blackBoxX, h = glyph.blackBoxY;
    const int32_t sw = w + 2, sh = h + 2;
    // rowMax holds two zero rows above the glyph's rows, so that every frame row reads three
    // rows without bounds tests; each glyph row is padded with two zeros on the left likewise.
    static thread_local std::vector<uint8_t> padded;
    static thread_local std::vector<uint8_t> rowMax;
    padded.assign(static_cast<size_t>(w) + 4, 0);
    rowMax.assign(static_cast<size_t>(sw) * (h + 4), 0);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* src = glyph.bits.data() + static_cast<size_t>(r) * glyph.pitch;
        std::memcpy(padded.data() + 2, src, static_cast<size_t>(w));
        uint8_t* dst = rowMax.data() + static_cast<size_t>(r + 2) * sw;
        const uint8_t* p = padded.data();
        for (int32_t i = 0; i < sw; ++i) dst[i] = std::max(std::max(p[i], p[i + 1]), p[i + 2]);
    }
    const int32_t fw = g.frame.width, fh = g.frame.height;
    const int32_t i0 = std::max<int32_t>(0, -gx), i1 = std::min<int32_t>(sw, fw - gx);
    if (i0 < i1) g.frame.wrote(std::max<int32_t>(gy, 0), std::min<int32_t>(gy + sh, fh));
    for (int32_t j = 0; j < sh; ++j) {
        const int32_t y = gy + j;
        if (y < 0 || y >= fh || i0 >= i1) continue;
        const uint8_t* a = rowMax.data() + static_cast<size_t>(j) * sw;
        const uint8_t* b = a + sw;
        const uint8_t* c = b + sw;
        uint8_t* dst = g.frame.row(y) + gx;
        for (int32_t i = i0; i < i1; ++i) {
            const uint8_t m = std::min<uint8_t>(std::max(std::max(a[i], b[i]), c[i]), 64);
            dst[i] = std::max(dst[i], levelOf(m));
        }
    }
}

// Assembles a run in the coverage map (and with frame the frame map) from the font's glyphs;
// withFrame is cleared when the frame map cannot be had. Returns the columns of the coverage map
// that were written (0: nothing to blend).
int32_t assembleRun(TextWindow& window, const char* text, int32_t length, bool& withFrame,
                    platform::GlyphMode mode) {
    GlyphWork& g = work(window);
    const int32_t mw = runMapWidth(window), mh = runMapHeight(window);
    if (!g.coverage.prepare(mw, mh)) return 0;
    if (withFrame && !g.frame.prepare(mw + 3, mh + 3)) withFrame = false;
    const int32_t ascent = window.font->metrics().ascent;
    const std::string_view run(text, static_cast<size_t>(length));
    int32_t pen = 0;
    int32_t used = 0;
    for (size_t i = 0; i < run.size();) {
        size_t n = 1;
        const uint16_t code = platform::sjisCodeAt(run, i, &n);
        i += n;
        const platform::Glyph* glyph = window.font->glyph(code, mode);
        if (!glyph) {
            // One box per font is enough to tell: the text is drawn again every frame, and a box
            // each time would never let the game go on.
            if (!window.glyphFailureShown) {
                window.glyphFailureShown = true;
                showLastError();
            }
            pen += window.font->advance(code);
            continue;
        }
        if (glyph->size() != 0) {
            const int32_t gx = pen + glyph->originX;
            const int32_t gy = ascent - glyph->originY;
            const int32_t w = glyph->blackBoxX, h = glyph->blackBoxY;
            g.coverage.wrote(std::max<int32_t>(gy, 0), std::min<int32_t>(gy + h, mh));
            for (int32_t r = 0; r < h; ++r) {
                const int32_t y = gy + r;
                if (y < 0 || y >= mh) continue;
                uint8_t* dst = g.coverage.row(y);
                const uint8_t* src = glyph->bits.data() + static_cast<size_t>(r) * glyph->pitch;
                const int32_t c0 = std::max<int32_t>(0, -gx);
                const int32_t c1 = std::min<int32_t>(w, mw - gx);
                // Overlapping black boxes keep the stronger coverage.
                uint8_t* to = dst + gx;
                for (int32_t c = c0; c < c1; ++c)
                    to[c] = std::max(to[c], levelOf(std::min<uint8_t>(src[c], 64)));
            }
            if (gx + w > used) used = std::min<int32_t>(mw, gx + w);
            if (withFrame) spreadIntoFrame(g, *glyph, gx, gy);
        }
        pen += glyph->advance;
    }
    return used;
}

MaskView viewOf(const GreyMap& map) {
    MaskView v;
    v.bytes = map.bytes.data();
    v.stride = map.width;
    v.width = map.width;
    v.height = map.height;
    return v;
}

// Blends the written rows of the map's first `columns` columns with the map's corner at (x, y).
// The rows outside are zero, which a coverage blend skips. A corner beyond the coordinate range
// lies far off any target.
void blendWritten(const SurfaceView& target, const PixelRect& clip, int64_t x, int64_t y,
                  const GreyMap& map, int32_t columns, uint32_t colour) {
    if (map.top >= map.bottom || columns <= 0) return;
    const int64_t top = y + map.top;
    if (x < INT32_MIN || x > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
    CoverageBlendClip(target, clip, static_cast<int32_t>(x), static_cast<int32_t>(top),
                      viewOf(map), PixelRect{0, map.top, columns, map.bottom}, colour);
}

void blendRun(TextWindow& window, const SurfaceView& target, int32_t x, int32_t y,
              const PixelRect& clip, int32_t used, uint32_t flags, bool withFrame,
              uint32_t textColour, uint32_t shadowColour, uint32_t frameColour) {
    if (used <= 0) return;
    GlyphWork& g = work(window);
    if (flags & font_flag::Shadow) {
        blendWritten(target, clip, int64_t{x} + kTextReachBelow, int64_t{y} + kTextReachBelow,
                     g.coverage, used, shadowColour);
    }
    if (withFrame) {
        blendWritten(target, clip, int64_t{x} - 1, int64_t{y} - 1, g.frame,
                     std::min<int32_t>(used + 3, g.frame.width), frameColour);
    }
    blendWritten(target, clip, x, y, g.coverage, used, textColour);
}

void drawRun(TextWindow& window, const SurfaceView& target, int32_t x, int32_t y,
             const PixelRect& clip, const char* text, int32_t length, uint32_t flags,
             uint32_t textColour, uint32_t shadowColour, uint32_t frameColour,
             platform::GlyphMode mode) {
    if (!window.font || !text || length <= 0 || !target.usable()) return;
    // A frame map that could not be made for this run still holds an earlier run's frame.
    bool withFrame = (flags & font_flag::Block) != 0;
    const int32_t used = assembleRun(window, text, length, withFrame, mode);
    blendRun(window, target, x, y, clip, used, flags, withFrame, textColour, shadowColour,
             frameColour);
}

}  // namespace

bool GreyMap::prepare(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Windows are at most 32767 pixels each way; a map beyond this is a damaged geometry.
    if (need > kMaxMapBytes) return false;
    // Only the rows the last run wrote hold anything; bytes added by growing are zero.
    if (top < bottom) {
        std::memset(row(top), 0, static_cast<size_t>(bottom - top) * static_cast<size_t>(width));
    }
    top = bottom = 0;
    if (need > bytes.size()) bytes.resize(need);
    width = w;
    height = h;
    return true;
}

uint32_t ParseFontFlags(const char* text) {
    if (!text || !*text) return 0;
    uint32_t flags = 0;
    for (const Keyword& k : kKeywords) {
        if (findTextNoCase(text, k.word)) flags |= k.bits;
    }
    return flags;
}

bool SetTextFont(TextWindow& window, int32_t fontSize, int32_t fontSize2, const char* face,
                 uint32_t flags, uint32_t textColour, uint32_t shadowColour, uint32_t frameColour,
                 int32_t lineHeight) {
    window.fontSize = static_cast<int16_t>(fontSize);
    window.fontSize2 = static_cast<int16_t>(fontSize2);
    window.charWidth = static_cast<int16_t>(fontSize);
    // The default line is 1.1 sizes; a size a script gives near the ends of the range keeps to
    // them instead of leaving the range of the conversion.
    const double defaultLine = std::clamp(fontSize2 * 1.1, double{INT32_MIN}, double{INT32_MAX});
    window.lineHeight =
        static_cast<int16_t>(lineHeight != 0 ? lineHeight : static_cast<int32_t>(defaultLine));
    window.textColour = textColour;
    window.shadowColour = shadowColour;
    window.frameColour = frameColour;
    window.fontFlags = flags;
    // A size or line height of 0 or less would divide by zero; the grid counts it as 1.
    const int32_t cell = std::max<int32_t>(1, fontSize);
    const int32_t line = std::max<int32_t>(1, window.lineHeight);
    window.columns = static_cast<uint16_t>(std::max<int32_t>(0, window.width / cell));
    const int32_t rows = window.height / line;
    window.rows = static_cast<uint16_t>(rows > 0 ? rows : 1);
    if (!(flags & font_flag::NotAutoHeight) && window.lineHeight > 1) {
        const int32_t spread = window.height / window.rows;
        if (spread >= 1) window.lineHeight = static_cast<int16_t>(spread);
    }
    if (window.lineHeight < 1) window.lineHeight = 1;

    window.faceName = face ? face : "";
    window.glyphFailureShown = false;
    platform::FontRequest request;
    request.height = fontSize;
    request.weight = (flags & font_flag::Bold) ? 700 : 400;
    request.face = window.faceName;
    window.font = platform::Font::create(request);
    if (!window.font) {
        request.face = kFallbackFace;
        window.font = platform::Font::create(request);
    }
    if (!window.font) {
        request.face = {};
        window.font = platform::Font::create(request);
    }
    PrepareGlyphWork(window);
    return window.font != nullptr;
}

void PrepareGlyphWork(TextWindow& window) {
    if (!(window.fontFlags & font_flag::WorkSurface)) return;
    GlyphWork& g = work(window);
    // The maps are cleared before each run; here they only need the room, kept when larger.
    const int32_t mw = runMapWidth(window), mh = runMapHeight(window);
    const bool coverageOk =
        (static_cast<size_t>(mw) * mh <= g.coverage.bytes.size()) || g.coverage.prepare(mw, mh);
    const bool frameOk =
        coverageOk && ((static_cast<size_t>(mw + 3) * (mh + 3) <= g.frame.bytes.size()) ||
                       g.frame.prepare(mw + 3, mh + 3));
    if (!coverageOk || !frameOk) window.fontFlags &= ~font_flag::AntiAliased;
}

void DrawTextRun(TextWindow& window, const SurfaceView& target, int32_t x, int32_t y,
                 const PixelRect& clip, const char* text, int32_t length, uint32_t flags,
                 uint32_t textColour, uint32_t shadowColour, uint32_t frameColour) {
    drawRun(window, target, x, y, clip, text, length, flags, textColour, shadowColour, frameColour,
            platform::GlyphMode::Grey);
}

void DrawTextRunPlain(TextWindow& window, const SurfaceView& target, int32_t x, int32_t y,
                      const PixelRect& clip, const char* text, int32_t length, uint32_t flags,
                      uint32_t textColour, uint32_t shadowColour, uint32_t frameColour) {
    // Solid glyphs: the frame drawn at the eight neighbours is the 3 x 3 spread of the glyphs,
    // which the frame map gives in one pass.
    drawRun(window, target, x, y, clip, text, length, flags, textColour, shadowColour, frameColour,
            platform::GlyphMode::Mono);
}

void ReleaseGlyphWork(TextState& text) {
    GlyphWork& g = text.glyphs;
    g.coverage = GreyMap();
    g.frame = GreyMap();
}

int RestoreGlyphWork(TextWindow&, int) {
    return 1;
}

}  // namespace tov
