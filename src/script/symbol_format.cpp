// The safe formatter of SetSymbol: one C-style conversion per piece, by the value's real type.
#include "script/symbol_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/sjis.h"

namespace tov {

namespace {

// Turns one piece of a format text, which starts at a '%', into output of limited length.
// FormatSymbolPiece rebuilds the conversion from checked flags, width and precision, so snprintf
// never receives the script's own format text. The stored type of the value then picks the route:
// ValueToText for texts and for "s", integerOf for the other conversions. Literal pieces and
// formatted ones both end in cutToLimit.
constexpr int kMaxWidth = 255;

// Steps over whole characters, so in a longer text a two-byte character starting at index 254 is
// dropped and 254 bytes remain.
void cutToLimit(std::string& out) {
    if (out.size() <= kMaxFormattedPiece) return;
    size_t n = 0;
    while (n < kMaxFormattedPiece) {
        size_t w = isLeadByte(static_cast<uint8_t>(out[n])) ? 2 : 1;
        if (n + w > kMaxFormattedPiece) break;
        n += w;
    }
    out.resize(n);
}

int32_t integerOf(const Value& v) {
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            return v.i;
        case kTypeFloat:
        case kTypeDouble: {
            double d = v.type == kTypeFloat ? v.f : v.d;
            // NaN is unequal to itself. It and the range limits are tested first because casting
            // NaN or an out-of-range number to int32_t is undefined.
            if (!(d == d)) return 0;
            if (d >= 2147483647.0) return INT32_MAX;
            if (d <= -2147483648.0) return INT32_MIN;
            return static_cast<int32_t>(d);
        }
        default:
            return 0;
    }
}

}  // namespace

void FormatSymbolPiece(std::string_view piece, const Value& value, std::string& out) {
    out.clear();
    size_t i = 1;
    std::string conversion = "%";
    // strchr also matches the terminating zero, so a zero byte in piece needs its own test.
    while (i < piece.size() && std::strchr("-+ #0", piece[i]) && piece[i] != '\0') {
        if (conversion.size() < 8) conversion.push_back(piece[i]);
        ++i;
    }
    int width = -1;
    int precision = -1;
    size_t digits = i;
    while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
        if (width < 0) width = 0;
        // Digits past the cap are consumed but not added, so the number cannot overflow: 99999
        // stops at 999 and is clamped to 255 below.
        if (width <= kMaxWidth) width = width * 10 + (piece[i] - '0');
        ++i;
    }
    (void)digits;
    if (i < piece.size() && piece[i] == '.') {
        ++i;
        precision = 0;
        while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
            if (precision <= kMaxWidth) precision = precision * 10 + (piece[i] - '0');
            ++i;
        }
    }
    char conv = i < piece.size() ? piece[i] : '\0';
    if (conv == '\0' || !std::strchr("diuxXocs", conv)) {
        out.assign(piece.data(), piece.size());
        cutToLimit(out);
        return;
    }
    if (width > kMaxWidth) width = kMaxWidth;
    if (precision > kMaxWidth) precision = kMaxWidth;
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);

    char buffer[kMaxFormattedPiece + 1];
    bool asText = conv == 's' || value.type == kTypeString;
    if (asText) {
        std::string text;
        ValueToText(value, text);
        conversion.push_back('s');
        std::snprintf(buffer, sizeof buffer, conversion.c_str(), text.c_str());
    } else {
        int32_t n = integerOf(value);
        if (conv == 'd' || conv == 'i') {
            conversion.push_back('d');
            std::snprintf(buffer, sizeof buffer, conversion.c_str(), n);
        } else if (conv == 'c') {
            conversion.push_back('c');
            std::snprintf(buffer, sizeof buffer, conversion.c_str(), static_cast<unsigned char>(n));
        } else {
            conversion.push_back(conv);
            // The bits are read as unsigned, so -1 with "x" gives ffffffff.
            std::snprintf(buffer, sizeof buffer, conversion.c_str(), static_cast<uint32_t>(n));
        }
    }
    // The copy stops at the first zero byte, so "%c" with 0 adds nothing before the tail.
    out = buffer;
    out.append(piece.data() + i + 1, piece.size() - i - 1);
    cutToLimit(out);
}

}  // namespace tov
