// Text layout: the window buffer, line fitting with the Japanese line-start rules, AppendText.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/host.h"
#include "base/sjis.h"
#include "config/text_scan.h"
#include "render/sprite.h"
#include "text/text_window.h"

namespace tov {

namespace {

// Characters that may not start a line: the small kana, the long-vowel mark, wave dash,
// ellipsis, brackets, marks and closing punctuation; the short table is the last five
// double-byte ones with the same single-byte characters.
constexpr char kNoStartDouble[] =
    "\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x83\x95\x83\x96\x82\xC1\x82\xE1\x82\xE3\x82\xE5"
    "\x82\xEC\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x83\x8E"
    "\x81\x5B\x81\x60\x81\x63\x81\x83\x81\x84\x81\x49\x81\x48\x81\x58\x81\x41\x81\x42\x81\x78"
    "\x81\x76\x81\x6A";
constexpr size_t kNoStartDoubleCount = 35;
constexpr size_t kShortDoubleFirst = 30;
constexpr char kNoStartSingle[] = "\xA7\xA8\xA9\xAA\xAB\xAF\xAC\xAD\xAE\x2D\xA4\xA1\x21\x3F\xA3";

size_t charSize(const char* text, int32_t at, int32_t n) {
    if (at >= n) return 1;
    return (isLeadByte(static_cast<uint8_t>(text[at])) && at + 1 < n) ? 2 : 1;
}

// The size of the character at text[at] when it is in the table (full or short), else 0.
size_t inTable(const char* text, int32_t at, int32_t n, bool shortTable) {
    if (at >= n) return 0;
    if (charSize(text, at, n) == 2) {
        for (size_t i = shortTable ? kShortDoubleFirst : 0; i < kNoStartDoubleCount; ++i) {
            if (text[at] == kNoStartDouble[2 * i] && text[at + 1] == kNoStartDouble[2 * i + 1]) {
                return 2;
            }
        }
        return 0;
    }
    return (text[at] != 0 && std::strchr(kNoStartSingle, text[at])) ? 1 : 0;
}

// The byte after the next line feed of [p, end) that is not a second byte, or end.
const char* lineEndOf(const char* p, const char* end) {
    while (p < end && *p != '\n')
        p += (isLeadByte(static_cast<uint8_t>(*p)) && p + 1 < end) ? 2 : 1;
    return p;
}

// The first '#' after the first character of source (never a second byte), or null.
const char* findStop(const char* source) {
    const char* p = source;
    if (!*p) return nullptr;
    p += (isLeadByte(static_cast<uint8_t>(*p)) && p[1]) ? 2 : 1;
    return findChar(p, '#');
}

bool ensureCapacity(TextWindow& w, uint64_t needed) {
    if (needed <= w.capacity) return true;
    // Texts come from scripts; a page beyond this is a damaged script, not a text to show.
    if (needed > (uint64_t{1} << 24)) {
        reportOutOfMemory();
        return false;
    }
    // Doubling: a page of many short lines grows a line at a time, and growing by each line
    // copied the whole text again for every one of them.
    const uint32_t grown = static_cast<uint32_t>(std::max<uint64_t>(
        needed + 2, std::min<uint64_t>(uint64_t{w.capacity} * 2, (uint64_t{1} << 24) + 2)));
    auto buffer = std::unique_ptr<char[]>(new (std::nothrow) char[grown + 1]);
    if (!buffer) {
        reportOutOfMemory();
        return false;
    }
    std::memcpy(buffer.get(), w.buffer.get(), w.capacity + 1);
    std::memset(buffer.get() + w.capacity + 1, 0, grown - w.capacity);
    w.buffer = std::move(buffer);
    w.capacity = grown;
    return true;
}

}  // namespace

int InitTextWindow(TextWindow& w, int32_t left, int32_t top, int32_t width, int32_t height,
                   Sprite* owner) {
    if (!w.buffer) {
        w.buffer = std::unique_ptr<char[]>(new (std::nothrow) char[w.capacity + 1]);
        if (!w.buffer) {
            reportOutOfMemory();
            return 0;
        }
        std::memset(w.buffer.get(), 0, w.capacity + 1);
        w.length = w.shown = 0;
        w.lineChars = w.lineIndex = w.drawnChars = w.drawnLine = 0;
        w.hitMark = w.pageMark = nullptr;
    }
    w.buffer[w.capacity] = 0;
    auto clamp16 = [](int32_t v) {
        return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
    };
    w.left = clamp16(left);
    w.top = clamp16(top);
    w.width = clamp16(width);
    w.height = clamp16(height);
    w.visible = 1;
    w.owner = owner;
    if (owner) {
        owner->flags |= sprite_flag::MessageWindow | sprite_flag::TextSprite;
        owner->extra = &w;
    }
    w.state = 0;
    w.typeTimer = 0;
    return 1;
}

int32_t FitLine(TextWindow& w, const char* text, int32_t n) {
    if (w.width < 1 || !w.font || n <= 0) return 0;
    const int32_t limit = w.width - ((3 * w.charWidth) >> 1);
    int32_t fit = 0;
    w.font->textExtent(std::string_view(text, static_cast<size_t>(n)), limit, &fit);
    if (fit >= n) return n;
    int32_t k = fit;
    if (k > 0 && isLeadByteAt(text, k - 1)) k -= 1;
    if (size_t s = inTable(text, k, n, false)) {
        const int32_t after = k + static_cast<int32_t>(s);
        return after + static_cast<int32_t>(inTable(text, after, n, true));
    }
    const int32_t m = static_cast<int32_t>(charSize(text, k, n));
    if (size_t t = inTable(text, k + m, n, true)) return k + m + static_cast<int32_t>(t);
    if (inTable(text, k + m, n, false)) return k;
    return std::min(k + m, n);
}

namespace {

// Where each line end written by AppendText stands, and the source position after it, so that a
// line taken back gives its source back.
struct LineMark {
    uint32_t bufferPos;
    const char* source;
};

// How far AppendText has come.
struct AppendCursor {
    const char* src;   // the next source byte to take
    uint32_t pos;      // where the next byte goes in the buffer
    uint32_t written;  // one past the last byte written
    bool atLineStart;  // false while the current line has revealed text of its own
    int32_t row;       // the line being filled
    std::vector<LineMark> marks;
    bool endedAtStop = false;
};

enum class LineStep { Next, Stopped, NoMemory };

// Copies one non-empty source line [at.src, lineEnd) behind the text of the current line and
// fits it to the window: the whole line, the part that fits (the rest waits for the next row),
// or a split inside the revealed part of the current line. Ends early at stopAt.
LineStep fitSourceLine(TextWindow& w, AppendCursor& at, const char* lineEnd, const char* end,
                       const char* stopAt) {
    const char* src = at.src;
    const uint32_t lineLength = static_cast<uint32_t>(lineEnd - src);
    // One byte more than the line for the insertion of a line end inside revealed text.
    if (!ensureCapacity(w, uint64_t{at.pos} + lineLength + 2)) return LineStep::NoMemory;
    std::memcpy(w.buffer.get() + at.pos, src, lineLength);
    w.buffer[at.pos + lineLength] = 0;
    const uint32_t prefix = at.atLineStart ? 0 : static_cast<uint32_t>(w.lineChars);
    uint32_t lineStart = at.pos - prefix;
    int32_t fit = FitLine(w, w.buffer.get() + lineStart, static_cast<int32_t>(prefix + lineLength));
    // A character wider than the whole line still goes on it: otherwise nothing would ever fit
    // and every page would stay empty.
    if (fit <= 0 && prefix == 0)
        fit = static_cast<int32_t>(charSize(src, 0, static_cast<int32_t>(lineLength)));
    const uint32_t fitted = static_cast<uint32_t>(std::max(fit, 0));
    if (stopAt && stopAt >= src && stopAt <= src + (fitted > prefix ? fitted - prefix : 0)) {
        at.pos += static_cast<uint32_t>(stopAt - src);
        at.written = at.pos;
        at.src = stopAt;
        at.endedAtStop = true;
        return LineStep::Stopped;
    }
    if (fitted >= prefix + lineLength) {
        at.pos += lineLength + 1;
        at.written = at.pos;
        at.src = lineEnd < end ? lineEnd + 1 : lineEnd;
        at.marks.push_back({at.pos - 1, at.src});
        at.atLineStart = true;
        ++at.row;
        return LineStep::Next;
    }
    if (fitted >= prefix) {
        w.buffer[lineStart + fitted] = kPendingLineEnd;
        at.src += fitted - prefix;
        at.pos = lineStart + fitted + 1;
        at.written = at.pos;
        at.atLineStart = true;
        ++at.row;
        return LineStep::Next;
    }
    // The fit ends inside the revealed part of the line: that line is split where it fits and
    // its revealed rest begins the next line.
    std::memmove(w.buffer.get() + lineStart + fitted + 1, w.buffer.get() + lineStart + fitted,
                 prefix + lineLength + 1 - fitted);
    w.buffer[lineStart + fitted] = 0;
    at.marks.push_back({lineStart + fitted, src});
    ++at.pos;
    ++w.lineIndex;
    ++w.shown;
    w.lineChars = static_cast<int16_t>(prefix - fitted);
    ++at.row;
    // atLineStart stays false: the rest of the revealed line is measured with the new text.
    return LineStep::Next;
}

}  // namespace

const char* AppendText(TextWindow& w, const char* source) {
    if (!source || !w.buffer || !w.font) return nullptr;
    const char* stopAt = findStop(source);
    const char* start = skipBlanks(source);
    if (!*start) return start;
    const char* end = start + std::strlen(start);
    // A page that is already full takes no more text; it was shown whole, so the new text
    // starts a page of its own instead of being refused again and again.
    if (w.lineIndex >= w.rows) ClearText(w);

    AppendCursor at{start, w.length, w.length, w.lineChars == 0, w.lineIndex, {}};
    while (at.row < w.rows && at.src < end) {
        if (stopAt && at.src >= stopAt) {
            at.endedAtStop = true;
            break;
        }
        const char* lineEnd = lineEndOf(at.src, end);
        if (lineEnd == at.src) {
            if (!ensureCapacity(w, uint64_t{at.pos} + 2)) return nullptr;
            w.buffer[at.pos++] = kPendingLineEnd;
            at.written = at.pos;
            at.src = lineEnd < end ? lineEnd + 1 : lineEnd;
            at.atLineStart = true;
            ++at.row;
            continue;
        }
        const LineStep step = fitSourceLine(w, at, lineEnd, end, stopAt);
        if (step == LineStep::NoMemory) return nullptr;
        if (step == LineStep::Stopped) break;
    }
    const char* src = at.src;
    const uint32_t pos = at.pos;
    const uint32_t written = at.written;
    const int32_t row = at.row;
    const std::vector<LineMark>& marks = at.marks;
    bool endedAtStop = at.endedAtStop;
    if (!endedAtStop && stopAt && src >= stopAt) endedAtStop = true;

    if (endedAtStop) {
        uint32_t cut = pos;
        while (cut > 0 && cut > w.shown && w.buffer[cut - 1] == kPendingLineEnd) --cut;
        // Text followed by a command ends its line; "#Page" and "#Wait" leave it open so that
        // the next text goes on where this one stopped.
        if (cut == 0 || w.buffer[cut - 1] != 0) {
            if (!ensureCapacity(w, uint64_t{cut} + 1)) return nullptr;
            w.buffer[cut++] = 0;
        }
        const bool joins =
            findTextNoCase(src, "#Page") == src || findTextNoCase(src, "#Wait") == src;
        if (joins && cut > w.shown) --cut;
        w.length = cut;
    } else if (written > 0 && w.buffer[written - 1] == kPendingLineEnd && row >= w.rows) {
        // The page filled in the middle of a wrapped source line: unless its start is already
        // shown, the whole line goes to the next page.
        uint32_t lastZero = written;
        for (uint32_t i = written; i-- > 0;) {
            if (w.buffer[i] == 0) {
                lastZero = i;
                break;
            }
        }
        if (lastZero < written && lastZero >= w.shown) {
            const char* back = skipBlanks(source);
            for (const LineMark& m : marks)
                if (m.bufferPos == lastZero) back = m.source;
            src = back;
            w.buffer[lastZero] = kStop;
            w.length = lastZero + 1;
        } else {
            w.buffer[written - 1] = kStop;
            w.length = written;
        }
    } else {
        if (written > w.length) {
            w.buffer[written - 1] = kStop;
            w.length = written;
        }
    }
    // Nothing beyond the text may look like text to the drawing.
    if (w.length < w.capacity) {
        std::memset(w.buffer.get() + w.length, 0, w.capacity - w.length);
    }
    return src;
}

}  // namespace tov
