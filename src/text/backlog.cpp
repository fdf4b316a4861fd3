// The backlog ring: writes with their wrap and clean-up, the walk back over records, the page.
#include "text/backlog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/host.h"
#include "base/message.h"
#include "base/sjis.h"
#include "base/unavailable.h"
#include "text/text_window.h"

namespace tov {

namespace {

namespace b = backlog_byte;

// The longest prefix of text of at most limit bytes that does not end in half a character.
size_t cutToCharacters(const uint8_t* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t i = 0;
    while (i < limit) {
        const size_t size = isLeadByte(text[i]) ? 2 : 1;
        if (i + size > limit) break;
        i += size;
    }
    return i;
}

// The structure bytes must not appear inside a line: a stray one would end or hide records.
void copyLineBytes(uint8_t* out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        out[i] = (c == b::Voice || c == b::Newest || c == b::Wrap) ? uint8_t{' '} : c;
    }
}

struct NoVoiceReplay final : VoiceReplayPort {
    UnavailableNotice notice{"voice replay (the sound subsystem)"};
    void playVoice(std::string_view, float) override { notice.report(); }
    void stopVoice() override {}
};

}  // namespace

VoiceReplayPort& nullVoiceReplay() {
    static NoVoiceReplay port;
    return port;
}

int Backlog::init(uint32_t size) {
    size = std::max<uint32_t>(size, 16);
    buffer.reset(new (std::nothrow) uint8_t[size + 1]);
    if (!buffer) {
        capacity = 0;
        host().fatalError = 1;
        return 0;
    }
    capacity = size;
    clear();
    clearVoices();
    return 1;
}

void Backlog::release() {
    buffer.reset();
    capacity = 0;
    write = 0;
    clearVoices();
}

void Backlog::clear() {
    if (!buffer) return;
    std::memset(buffer.get(), 0, capacity + 1);
    write = 0;
    buffer[0] = b::Newest;
}

void Backlog::clearVoices() {
    std::memset(voices, 0, sizeof voices);
}

void Backlog::makeRoom(size_t need, bool carry, size_t length) {
    uint8_t* buf = buffer.get();
    if (write + need < capacity) return;
    int64_t z = static_cast<int64_t>(write) - 1;
    while (z >= 1 && buf[z] != b::End) --z;
    if (z < 1) {
        // The whole used part is one open line: it ends where it is.
        buf[write] = b::End;
        buf[write + 1] = b::Wrap;
        write = 0;
        return;
    }
    const uint32_t zi = static_cast<uint32_t>(z);
    if (zi + 1 == write) {
        std::memset(buf + write, 0, capacity - write);
        buf[write] = b::Wrap;
        write = 0;
        return;
    }
    const uint32_t k = write - zi - 1;
    if (!carry || k + length + 2 >= capacity) {
        // A voice does not carry the open line, nor does a line that would not fit again.
        buf[write] = b::End;
        buf[write + 1] = b::Wrap;
        write = 0;
        return;
    }
    std::memmove(buf, buf + zi + 1, k);
    if (k > zi) {
        // The carried line covers all the older data: nothing from before the wrap is left to
        // mark, and zeroing from z + 1 would erase the line itself.
        std::memset(buf + k, 0, capacity - k);
    } else {
        std::memset(buf + zi + 1, 0, capacity - zi - 1);
        buf[zi + 1] = b::Wrap;
    }
    write = k;
}

void Backlog::clearBehind(uint32_t m) {
    uint8_t* buf = buffer.get();
    // Every append looks this far ahead, so the looks are memchr: the wrap mark is often missing
    // and the look then runs to the end of the ring.
    const auto next = [&](uint8_t mark) {
        const uint32_t from = m + 1;
        if (from >= capacity) return capacity;
        const void* at = std::memchr(buf + from, mark, capacity - from);
        return at ? static_cast<uint32_t>(static_cast<const uint8_t*>(at) - buf) : capacity;
    };
    uint32_t e = next(b::End);
    const uint32_t d = next(b::Wrap);
    if (d < capacity && d - 1 < e) e = d - 1;
    if (d < capacity && e + 1 >= d) {
        // Nothing whole of the older data is left before the wrap mark: a 0x0A there would
        // make the walk back count the mark itself as a record and lose the newest page.
        std::memset(buf + m + 1, 0, d - m);
        return;
    }
    if (e >= capacity) return;
    if (e > m) {
        std::memset(buf + m + 1, 0, e - m - 1);
        buf[e] = b::Newest;
    }
}

void Backlog::appendText(const char* text, size_t length) {
    if (!buffer || !text || length == 0) return;
    length = cutToCharacters(reinterpret_cast<const uint8_t*>(text), length, capacity - 3);
    makeRoom(2 + length, true, length);
    uint8_t* buf = buffer.get();
    copyLineBytes(buf + write, text, length);
    buf[write + length] = b::End;
    write += static_cast<uint32_t>(length);
    buf[write + 1] = b::Newest;
    clearBehind(write + 1);
}

void Backlog::appendLine(const char* text, size_t length) {
    if (!buffer || !text) return;
    length = cutToCharacters(reinterpret_cast<const uint8_t*>(text), length, capacity - 3);
    makeRoom(2 + length, true, length);
    uint8_t* buf = buffer.get();
    copyLineBytes(buf + write, text, length);
    buf[write + length] = b::End;
    write += static_cast<uint32_t>(length) + 1;
    buf[write] = b::Newest;
    clearBehind(write);
}

void Backlog::addVoice(std::string_view name) {
    if (!buffer) return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name.data());
    size_t n = name.size();
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == 0) n = i;
    }
    n = cutToCharacters(bytes, n, kBacklogVoiceField - 1);
    const uint8_t* buf = buffer.get();
    // A voice mark set inside a line would run into that line's text: the line ends first.
    if (write > 0 && buf[write] == b::End && buf[write - 1] != b::End &&
        buf[write - 1] != b::Newest)
        appendText("", 1);
    makeRoom(n + 4, false, 0);
    uint8_t* out = buffer.get() + write;
    out[0] = b::Voice;
    out[1] = static_cast<uint8_t>(32 + n);
    std::memcpy(out + 2, bytes, n);
    out[2 + n] = b::End;
    write += static_cast<uint32_t>(n) + 3;
    buffer[write] = b::Newest;
    clearBehind(write);
}

uint32_t Backlog::findLineBack(int32_t count, int32_t* scroll) const {
    int32_t dummy = 0;
    if (!scroll) scroll = &dummy;
    if (!buffer) return 0;
    const uint8_t* buf = buffer.get();
    int64_t r = int64_t{count} + *scroll;
    auto clampScroll = [&] { *scroll = static_cast<int32_t>(*scroll - r); };
    uint32_t p = write;
    if (r < 1) {
        clampScroll();
        return p;
    }
    bool wrapped = false;
    for (;;) {
        if (p == 0) {
            // The older data ends at the last wrap mark; it is visited once, so a ring without
            // an oldest mark cannot be walked round for ever.
            int64_t q = static_cast<int64_t>(capacity) - 1;
            while (q >= 0 && buf[q] != b::Wrap) --q;
            if (q < 1 || wrapped) {
                clampScroll();
                return 0;
            }
            wrapped = true;
            p = static_cast<uint32_t>(q) - 1;
        } else if (buf[p - 1] == b::Newest) {
            clampScroll();
            return p;
        } else {
            --p;
        }
        while (p > 0 && buf[p - 1] != b::End && buf[p - 1] != b::Newest) --p;
        if (--r < 1) {
            clampScroll();
            return p;
        }
    }
}

int RenderBacklogPage(Backlog& backlog, TextWindow& window, const TextWindow* message,
                      int32_t* scroll) {
    ClearText(window);
    backlog.clearVoices();
    if (!backlog.ready() || !window.buffer) return window.buffer ? 1 : 0;
    const uint8_t* buf = backlog.data();
    const uint32_t cap = backlog.capacity;
    uint32_t p = backlog.findLineBack(kBacklogPageBack, scroll);

    struct Line {
        uint32_t from = 0, length = 0;
    };
    Line lines[kBacklogPageLines];
    int count = 0;
    bool wrapped = false;
    int i = 0;
    while (i < kBacklogPageLines && p < cap) {
        if (buf[p] == b::Wrap) {
            if (wrapped) break;
            wrapped = true;
            p = 0;
            continue;
        }
        if (buf[p] == b::Newest) break;
        uint32_t end = p;
        while (end < cap && buf[end] != b::End) ++end;
        if (buf[p] == b::Voice) {
            const uint32_t from = std::min(p + 2, end);
            const size_t n = std::min<size_t>(end - from, kBacklogVoiceField - 1);
            std::memcpy(backlog.voices[i], buf + from, n);
            backlog.voices[i][n] = 0;
        } else {
            uint32_t length = end - p;
            // A lead byte at the very end has lost its second byte; it would take the line end.
            if (length > 0 && isLeadByte(buf[end - 1])) {
                uint32_t k = 0;
                while (k < length) k += isLeadByte(buf[p + k]) ? 2 : 1;
                if (k > length) --length;
            }
            lines[count++] = {p, length};
            ++i;
        }
        p = end + 1;
    }

    uint32_t needed = 0;
    for (int j = 0; j < count; ++j) needed += lines[j].length + 1;
    if (needed > window.capacity) {
        auto grown = std::unique_ptr<char[]>(new (std::nothrow) char[needed + 1]);
        if (!grown) {
            host().fatalError = 1;
            return 0;
        }
        std::memset(grown.get(), 0, needed + 1);
        window.buffer = std::move(grown);
        window.capacity = needed;
    }
    char* out = window.buffer.get();
    uint32_t at = 0;
    window.lineIndex = -1;
    window.lineChars = 0;
    for (int j = 0; j < count; ++j) {
        std::memcpy(out + at, buf + lines[j].from, lines[j].length);
        at += lines[j].length;
        out[at++] = 0;
        ++window.lineIndex;
        window.lineChars = static_cast<int16_t>(std::min<uint32_t>(lines[j].length, INT16_MAX));
    }
    if (window.lineIndex < 0) window.lineIndex = 0;
    window.length = window.shown = at;
    if (message) window.fontFlags = message->fontFlags;
    window.state |= text_state::Repaint;
    return 1;
}

int DumpBacklog(const Backlog& backlog) {
    if (!backlog.ready()) return 0;
    return writeDebugLog(backlog.data(), backlog.capacity);
}

}  // namespace tov
