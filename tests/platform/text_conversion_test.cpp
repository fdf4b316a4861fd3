// Tests of the Shift-JIS <-> UTF-8 conversion and the UTF-8 validity test.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace tov::platform {
namespace {

struct RoundTrip {
    const char* sjis;
    const char* utf8;
};

TEST(TextConversion, RoundTripsBothWays) {
    const RoundTrip cases[] = {
        {"", ""},
        {"plain ASCII \\ ~", "plain ASCII \\ ~"},
        {"\x82\xC6\x82\xCE\x82\xE9\x83\x47\x83\x93\x83\x57\x83\x93", "とばるエンジン"},
        {"\x95\x5C\x83\x5C", "表ソ"},  // second bytes equal to '\'
        {"\xB1\xB2", "ｱｲ"},            // half-width katakana
        {"\x87\x40", "①"},             // NEC special row of code page 932
        {"\x81\x60", "～"},            // the code page 932 mapping, not JIS X 0208's
        {"a\x82\xA0z", "aあz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8) << c.utf8;
        EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis) << c.utf8;
    }
}

TEST(TextConversion, BrokenShiftJisIsReplacedNotDropped) {
    const RoundTrip cases[] = {
        {"abc\x82", "abc\uFFFD"},                // lead byte cut off at the end
        {"\x82 x", "\uFFFD x"},                  // lead byte without a second byte
        {"\x85\x40!", "\uFFFD!"},                // unassigned pair: one replacement for both bytes
        {"\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD"},  // bytes that are no character at all
        {"\x82\xA0\x82", "あ\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8) << c.utf8;
}

TEST(TextConversion, UnconvertibleUtf8BecomesQuestionMarks) {
    const RoundTrip cases[] = {
        {"?", "\xF0\x9F\x98\x80"},  // a character code page 932 lacks: one mark
        {"a?b",
         "a\xFF"
         "b"},                                        // a byte that is not UTF-8
        {"??", "\xC0\xAF"},                           // overlong form, refused byte by byte
        {"x?y", "x\xE3\x81y"},                        // cut off: one mark for the started sequence
        {"x?", "x\xF0\x9F\x98"},                      // cut off at the end
        {"\x82\xA0???\x82\xA2", "あ\xED\xA0\x80い"},  // a surrogate: each byte is broken
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis) << c.sjis;
}

TEST(TextConversion, ValidUtf8) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"ascii", true},
        {"日本語", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\x80", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xE3\x81", false},          // cut off
        {"\x82\xA0", false},          // Shift-JIS
        {"\x80", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidUtf8(text), valid) << text;
}

}  // namespace
}  // namespace tov::platform
