// Shift-JIS (code page 932) <-> UTF-8 through glibc iconv, with replacement of what does not
// convert.
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/platform_internal.h"

namespace tov::platform {

namespace {

bool allAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Length of the well-formed UTF-8 sequence at text[at], or 0 when it is not one; then *broken
// (when given) is the length of the longest start of a sequence there (at least 1), which is
// replaced as one character, as Unicode recommends.
size_t utf8SequenceLength(std::string_view text, size_t at, size_t* broken = nullptr) {
    if (broken) *broken = 1;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(at);
    if (c < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (byte(at + i) < lo || byte(at + i) > hi) return 0;
        if (broken) *broken = i + 1;
    }
    return length;
}

// One iconv descriptor per direction and thread: opening one costs far more than a conversion.
struct Converter {
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Converts text; at a byte sequence that does not convert, appends replacement and skips as many
// input bytes as skip(text, at) says.
template <typename Skip>
std::string convert(Converter& conv, std::string_view text, std::string_view replacement,
                    Skip skip) {
    std::string out;
    out.reserve(text.size() * 3 / 2 + 4);
    if (!conv.valid()) {
        // Without the converter (a system without gconv modules) ASCII still passes through.
        for (unsigned char c : text)
            out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(replacement);
        return out;
    }
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    size_t at = 0;
    char buffer[1024];
    while (at < text.size()) {
        char* in = const_cast<char*>(text.data() + at);
        size_t inLeft = text.size() - at;
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft);
        int error = errno;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        at = text.size() - inLeft;
        if (result != static_cast<size_t>(-1)) break;
        if (error == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): replace and go on.
        out += replacement;
        at += std::max<size_t>(1, std::min(skip(text, at), text.size() - at));
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string sjisToUtf8(std::string_view sjis) {
    if (allAscii(sjis)) return std::string(sjis);
    thread_local Converter conv("UTF-8", "CP932");
    // A lead byte with a proper second byte is one unmapped character: one replacement for both.
    return convert(conv, sjis, "\xEF\xBF\xBD", [](std::string_view text, size_t at) -> size_t {
        auto c = static_cast<unsigned char>(text[at]);
        if (detail::isSjisLead(c) && at + 1 < text.size() &&
            detail::isSjisTrail(static_cast<unsigned char>(text[at + 1])))
            return 2;
        return 1;
    });
}

std::string utf8ToSjis(std::string_view utf8) {
    if (allAscii(utf8)) return std::string(utf8);
    thread_local Converter conv("CP932", "UTF-8");
    // A well-formed character that code page 932 lacks is one "?"; a broken byte is one "?" too.
    return convert(conv, utf8, "?", [](std::string_view text, size_t at) -> size_t {
        size_t broken = 1;
        size_t length = utf8SequenceLength(text, at, &broken);
        return length ? length : broken;
    });
}

}  // namespace tov::platform
