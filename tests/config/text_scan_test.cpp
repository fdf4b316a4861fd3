// Tests of the Shift-JIS text scanning helpers: searches, clean-up, values, formatting, files.
#include "config/text_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/directories.h"
#include "base/host.h"
#include "support/text_fixture.h"

namespace tov {
namespace {

using test::TextFixture;
using test::toSjis;

// Offset of a search result in text, -1 for null.
ptrdiff_t at(const char* text, const char* hit) {
    return hit ? hit - text : -1;
}

TEST(TextScan, IsLeadByteAt) {
    struct Case {
        std::string text;
        ptrdiff_t position;
        int expected;
    };
    // Where several bytes in a row could lead, they pair up from the start of the run. In a 81 81
    // 81 the bytes at 1 and 2 form one character, so the one at 3 leads again although only the
    // terminator follows it.
    const Case cases[] = {
        {"\x82\xa0", 0, 1},
        {"\x82\xa0", 1, 0},          // 0xA0 cannot lead
        {"\x88\x9f\x88\x9f", 1, 0},  // 0x9F has a lead value but is a second byte
        {"\x88\x9f\x88\x9f", 2, 1},
        {"\x88\x9f\x88\x9f", 3, 0},
        {"a\x81\x81\x81", 1, 1},
        {"a\x81\x81\x81", 2, 0},
        {"a\x81\x81\x81", 3, 1},
        {"A\x95\x5c", 2, 0},  // the 0x5C of "表" is not a lead byte
        {"abc", 1, 0},
        {"abc", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLeadByteAt(c.text.c_str(), c.position), c.expected)
            << testing::PrintToString(c.text) << " @" << c.position;
}

TEST(TextScan, PositionFarBeforeTheStartIsReported) {
    TextFixture fx;
    EXPECT_EQ(isLeadByteAt("abc", -1), 0);
    EXPECT_TRUE(fx.messages().empty());
    // Both positions answer 0, so the result alone does not tell them apart. Only -2 adds a
    // message, while -1, directly before the text, stays silent.
    EXPECT_EQ(isLeadByteAt("abc", -2), 0);
    EXPECT_EQ(fx.messages(), (std::vector<std::string>{"先導バイト検索のエラー\nエラーです。"}));
}

TEST(TextScan, SearchesSkipSecondBytes) {
    const std::string hyou = toSjis("表");  // 0x95 0x5C
    ASSERT_EQ(hyou, "\x95\x5c");
    // The bytes are 61 95 5C 5C 62. The 5C at 2 completes the character, so the hit must be at 3,
    // where a plain byte search would stop at 2.
    const std::string path = "a" + hyou + "\\b";
    EXPECT_EQ(at(path.c_str(), findChar(path.c_str(), '\\')), 3);
    EXPECT_EQ(at("\\a", findChar("\\a", '\\')), 0);  // a hit at the start is always accepted
    EXPECT_EQ(findChar(hyou.c_str(), '\\'), nullptr);
    // A quote byte after a lead byte is that character's second byte.
    const char* quoted = "\x81\"x\"";
    EXPECT_EQ(at(quoted, findChar(quoted, '"')), 3);
    // Unlike strchr, a search for zero does not return the terminator.
    EXPECT_EQ(findChar("abc", 0), nullptr);
    EXPECT_EQ(findChar(static_cast<const char*>(nullptr), 'a'), nullptr);

    // The bytes are 95 5C 2C 78 5C. The comma at 2 is found before the backslash at 4 although the
    // backslash stands first in the set: the position in the text decides, not the order of the
    // set.
    const std::string list = hyou + ",x\\";
    EXPECT_EQ(at(list.c_str(), findAnyOf(list.c_str(), "\\,")), 2);
    EXPECT_EQ(spanUntil(list.c_str(), "\\,"), 2u);
    EXPECT_EQ(spanUntil(hyou.c_str(), "\\"), 2u);  // none: the whole length
    // The span counts bytes, not characters: two double-byte characters before the real backslash
    // make 4.
    EXPECT_EQ(spanUntil((hyou + hyou + "\\").c_str(), "\\"), 4u);
    EXPECT_EQ(spanUntil(",x", ","), 0u);
}

TEST(TextScan, FindLastByteNeverExaminesTheFirst) {
    struct Case {
        const char* text;
        size_t length;
        ptrdiff_t expected;
    };
    // The length bounds the search, not the terminator: with 3, "a.b.c" is read as "a.b" and the
    // hit is 1. Since index 0 is never a hit, ".x" counts as having no dot at all.
    const Case cases[] = {
        {"a.b.c", 5, 3}, {".", 1, -1}, {".x", 2, -1}, {"x.", 2, 1}, {"x.", 0, -1}, {"a.b.c", 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.text, findLastByte(c.text, c.length, '.')), c.expected)
            << c.text << " " << c.length;
}

TEST(TextScan, SkipBlanksAndFindTextNoCase) {
    const char* blanks = " \t\r\nx ";
    EXPECT_EQ(skipBlanks(blanks), blanks + 4);
    const char* only = " \n";
    EXPECT_EQ(*skipBlanks(only), 0);
    const std::string withFullWidth = toSjis("　x");  // a full-width space is not a blank
    EXPECT_EQ(skipBlanks(withFullWidth.c_str()), withFullWidth.c_str());

    struct Case {
        std::string text;
        const char* pattern;
        ptrdiff_t expected;
    };
    // An empty pattern finds nothing, unlike strstr, which would return the start. The two
    // literals holding \x61 are split because a hex escape takes in every hex digit after it, and
    // the letter a is one.
    const Case cases[] = {
        {"Hello World", "WORLD", 6},
        {"xAbAB", "ab", 1},
        {"a1b1c", "1c", 3},
        {"abc", "abcd", -1},
        {"abc", "", -1},
        {"", "a", -1},
        {"\x82\x61"
         "a",
         "A", 2},  // the 0x61 second byte is not the letter
        // The pattern compares byte by byte without regard to case, second bytes included.
        {"\x82\x61"
         "a",
         "\x82\x41", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.text.c_str(), findTextNoCase(c.text.c_str(), c.pattern)), c.expected)
            << c.text << " / " << c.pattern;
    EXPECT_EQ(findTextNoCase(static_cast<const char*>(nullptr), "a"), nullptr);
    EXPECT_EQ(findTextNoCase("a", nullptr), nullptr);
}

// Runs stripComments on a copy of text and returns the cleaned text.
std::string stripped(const std::string& text, size_t* length = nullptr) {
    // The clean-up works in place, so it gets a writable copy with its own terminator. The text is
    // then read back up to the first zero, which lets the caller compare its size with the
    // returned length.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    size_t n = stripComments(buffer.data());
    if (length) *length = n;
    return std::string(buffer.data());
}

TEST(TextScan, StripCommentsTable) {
    TextFixture fx;
    struct Case {
        std::string text;
        std::string expected;
    };
    // Comments go first, then the blanks outside quotes. In the fifth case removing //b" with its
    // line feed leaves "ac", a closed string, so no message appears. Line breaks directly after a
    // block comment go with it, while a comment that is never ended stays as text.
    const Case cases[] = {
        {"A//x\nB", "AB"},
        {"//x\nB", "B"},
        {"A\n//x\nB\n", "A\nB\n"},
        {"A//x", "A//x"},             // no line feed after it: kept
        {"\"a//b\"\nc\"", "\"ac\""},  // "//" inside quotes still starts a comment
        {"a/*x*/b", "ab"},
        {"a/*x\ny*/\nb", "ab"},
        {"a/*x*/\n\r\nb", "ab"},
        {"a/*/b*/c", "ac"},  // the "*" of "/*" does not close it
        {"a/*x", "a/*x"},
        {"\"a b\" c\td", "\"a b\"cd"},
        {"a\r\nb \r\n", "a\nb\n"},
        {"x " + toSjis("　") + " y", "x" + toSjis("　") + "y"},  // full-width spaces stay
        {"a \"\" b", "a\"\"b"},                                  // an empty string is closed
        {"\x81\" x", "\x81x"},  // a quote after a lead byte is no string
    };
    for (const Case& c : cases) {
        size_t length = 0;
        EXPECT_EQ(stripped(c.text, &length), c.expected) << testing::PrintToString(c.text);
        EXPECT_EQ(length, c.expected.size());
    }
    EXPECT_TRUE(fx.messages().empty());
}

TEST(TextScan, UnclosedQuoteStopsTheBlankWalk) {
    TextFixture fx;
    // The blank before the quote is removed, and the one after it stays because the walk ends at
    // the quote that has no partner.
    EXPECT_EQ(stripped("a \"b c"), "a\"b c");
    std::string text = "a \"b c";
    bool unclosed = false;
    stripComments(text.data(), &unclosed);
    EXPECT_TRUE(unclosed);
    // Two calls give two messages: asking for the unclosed flag does not silence the box.
    EXPECT_EQ(fx.messages(), (std::vector<std::string>{"a\r\"b c\n”の閉じる表現がありません",
                                                       "a\r\"b c\n”の閉じる表現がありません"}));
}

TEST(TextScan, RemoveCarriageReturns) {
    char text[] = "a\r\nb\r\r";
    EXPECT_EQ(removeCarriageReturns(text), 3u);
    EXPECT_STREQ(text, "a\nb");
}

TEST(TextScan, ReadQuoted) {
    char out[8] = "keep";
    const char* text = "\"abc\"x";
    // The result points at the closing quote, not past it, so a caller reading on has to step over
    // one more byte.
    EXPECT_EQ(at(text, readQuoted(text, out, sizeof out)), 4);
    EXPECT_STREQ(out, "abc");
    std::strcpy(out, "keep");
    // Three letters and the terminator need 4 bytes. With 3 the string is still located but
    // nothing is written, so a non-null result does not prove that out was filled.
    EXPECT_EQ(at(text, readQuoted(text, out, 3)), 4);  // too long for out: not copied
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(at(text, readQuoted(text, nullptr, 0)), 4);
    // An empty string gives the same null as a missing or unclosed one.
    EXPECT_EQ(readQuoted("\"\"", out, sizeof out), nullptr);  // empty
    EXPECT_EQ(readQuoted("abc", out, sizeof out), nullptr);
    EXPECT_EQ(readQuoted("\"abc", out, sizeof out), nullptr);
    EXPECT_EQ(readQuoted(static_cast<const char*>(nullptr), out, sizeof out), nullptr);
    const char* backslash = "\"a\\\"b\"";  // a backslash escapes nothing
    EXPECT_EQ(at(backslash, readQuoted(backslash, out, sizeof out)), 3);
    EXPECT_STREQ(out, "a\\");
    // The bytes are 22 81 22 22. The quote at 2 completes the character begun by 81, so the one at
    // 3 closes the string.
    const char* second = "\"\x81\"\"";  // the first inner quote is a second byte
    EXPECT_EQ(at(second, readQuoted(second, out, sizeof out)), 3);
}

TEST(TextScan, NextTokenTable) {
    struct Case {
        std::string text;
        size_t limit;
        int expected;
        std::string token;
    };
    // The result counts source bytes, not the length of the token: "a\r\nb" gives 2 for the token
    // "a", so a caller adding it to its position lands on the line feed. Quotes stay in the token
    // and shield separators. An empty token fails like one that is too long, and the limit
    // includes the terminator: "abcd" fits in 5, not in 4.
    const Case cases[] = {
        {",a", 64, -1, ""},
        {"a:b", 64, 1, "a"},
        {"abc", 64, 3, "abc"},
        {"", 64, -1, ""},
        {"a;b", 64, 1, "a"},
        {"ab\ncd", 64, 2, "ab"},
        {"\"a,b\",c", 64, 5, "\"a,b\""},
        {"x\"a;b\"y;z", 64, 7, "x\"a;b\"y"},
        {"\"a\"\"b,c\",d", 64, 8, "\"a\"\"b,c\""},
        {"\"a,b", 64, 2, "\"a"},  // no closing quote: the comma ends it
        {"a\r\nb", 64, 2, "a"},   // length before the carriage return is deleted
        {"abcd", 4, -1, ""},
        {"abcd", 5, 4, "abcd"},
        {"\"a,bbbbbb\"", 5, -1, ""},  // the quoted string makes it too long
    };
    for (const Case& c : cases) {
        char out[64] = "untouched";
        EXPECT_EQ(nextToken(c.text.c_str(), out, c.limit), c.expected)
            << testing::PrintToString(c.text);
        // A failed call must leave the output as it was, which the preset text shows.
        EXPECT_EQ(std::string(out), c.expected < 0 ? "untouched" : c.token)
            << testing::PrintToString(c.text);
    }
}

TEST(TextScan, FindBracketedTable) {
    TextFixture fx;
    struct Case {
        std::string text;
        int required;
        ptrdiff_t start;  // offset of the result, -1 null
        size_t length;
        const char* message;  // the box shown, or null
    };
    // The result excludes the outer brackets and the blanks after the opening one, but not those
    // before the closing one: "  { x }" gives offset 4 and length 2, the x and its blank. Any
    // closing bracket matches any opening one, so "(a]" is complete. A text that does not begin
    // with a bracket fails silently, while empty required content or a missing end shows a
    // message.
    const Case cases[] = {
        {"(a(b)c)", 1, 1, 5, nullptr},
        {"(a]", 1, 1, 1, nullptr},
        {"  { x }", 1, 4, 2, nullptr},
        {"[{(nested)}]x", 1, 1, 10, nullptr},
        {"(\"a)b\")", 1, 1, 5, nullptr},
        {"(\"\")", 1, 1, 2, nullptr},
        {"(\"a)", 1, 1, 2, nullptr},     // unclosed quote: go on after it
        {"(\x81)x)", 1, 1, 3, nullptr},  // a ")" after a lead byte is its second byte
        {"()", 0, 1, 0, nullptr},        // empty, not required: the closing bracket
        {"( \n)", 0, 3, 0, nullptr},
        {"()", 1, -1, 0, "\nデータ内容がありません Error01"},
        {"x(a)", 1, -1, 0, nullptr},
        {"", 1, -1, 0, nullptr},
        {"(a", 1, -1, 0, "\nデータ部終了表現がありません Error 1"},
        {"(a(b)", 0, -1, 0, "\nデータ部終了表現がありません Error 1"},
    };
    // The fixture keeps the messages of all the cases, so the running count is what shows whether
    // the current case added one.
    size_t shown = 0;
    for (const Case& c : cases) {
        size_t length = 99;
        const char* result = findBracketed(c.text.c_str(), &length, c.required);
        EXPECT_EQ(at(c.text.c_str(), result), c.start) << testing::PrintToString(c.text);
        if (result) {
            EXPECT_EQ(length, c.length) << c.text;
        }
        std::vector<std::string> messages = fx.messages();
        if (c.message) {
            ASSERT_EQ(messages.size(), shown + 1) << c.text;
            EXPECT_EQ(messages.back(), c.message);
            ++shown;
        } else {
            EXPECT_EQ(messages.size(), shown) << c.text;
        }
    }
}

TEST(TextScan, FindBracketedSurvivesDeepNesting) {
    TextFixture fx;
    // A scan that called itself once per bracket would need 200000 nested calls, enough to
    // threaten the stack. The depth has to be tracked without recursion.
    const size_t depth = 200000;
    std::string open(depth, '(');
    size_t length = 0;
    EXPECT_EQ(findBracketed(open.c_str(), &length, 1), nullptr);
    EXPECT_EQ(fx.messages(), (std::vector<std::string>{"\nデータ部終了表現がありません Error 1"}));
    std::string closed = open + "x" + std::string(depth, ')');
    EXPECT_EQ(findBracketed(closed.c_str(), &length, 1), closed.c_str() + 1);
    // The text has 2 * 200000 + 1 bytes. Without the outermost pair 399999 remain.
    EXPECT_EQ(length, 2 * depth - 1);
}

TEST(TextScan, ExtractBracketed) {
    TextFixture fx;
    std::unique_ptr<char[]> copy(new char[2]{'o', 0});
    const char* text = "( abc )rest";
    // Success replaces the block the pointer owned, and the result points just after the closing
    // bracket so that reading can go on there.
    const char* after = extractBracketed(text, copy);
    EXPECT_STREQ(after, "rest");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "abc ");
    // The four bytes of "abc " fill 0 to 3, so the zeros are at 4 and 5 and the block needs two
    // bytes more than the content.
    EXPECT_EQ(copy[5], 0);  // two terminating zeros
    char* kept = copy.get();
    // Empty content counts as a failure here. The old block must survive it, at the same address.
    EXPECT_EQ(extractBracketed("()", copy), nullptr);
    EXPECT_EQ(copy.get(), kept);
    EXPECT_EQ(extractBracketed("abc", copy), nullptr);
}

TEST(TextScan, KeywordValues) {
    // The whole text must match, whatever its case: a trailing blank or a longer word gives 0, the
    // same answer as for null.
    const std::pair<const char*, int> cases[] = {
        {"DEFAULT", 1}, {"default", 1}, {"Null", 2}, {"TRUE", 3}, {"false", 4}, {"Yes", 5},
        {"no", 6},      {"NOPE", 0},    {"", 0},     {"YES ", 0}, {nullptr, 0},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(keywordValue(text), expected) << text;
}

TEST(TextScan, ParseInt) {
    // A sign must touch its digits, so "- 5" is 0, and reading stops at the first other character.
    // Large values are not clamped: 4294967295 is 2^32 - 1 and comes out as -1.
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},
        {"  -17x", -17},
        {"+5", 5},
        {"\t\n 8", 8},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},  // wraps modulo 2^32
        {"99999999999999999999", static_cast<int32_t>(1661992959u)},
        {nullptr, 0},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(parseInt(text), expected) << text;
}

TEST(TextScan, IsPlainName) {
    // Bytes are judged by their role: 0x60 alone is refused, yet it passes as the second byte of
    // 81 60. A lead byte with nothing after it is refused. The empty name passes, but null does
    // not.
    const std::pair<std::string, int> cases[] = {
        {"Name_1", 1},    {"", 1},      {"a b", 0},   {"a`b", 0},
        {"\x82\xa0", 1},  {"\x82", 0},  {"a\x82", 0}, {"\xa0", 0},
        {"\xa1\xdf", 1},  {"\x7f", 0},  {"\xfd", 0},  {"\x81\x40", 1},
        {"\x81\x60x", 1}, {"tab\t", 0}, {"~!", 1},    {"\x80", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isPlainName(text.c_str()), expected) << testing::PrintToString(text);
    EXPECT_EQ(isPlainName(nullptr), 0);
}

TEST(TextScan, FormatTextStaysInItsBuffer) {
    char out[kFormatTextSize];
    const char* buffer = formatText(out, "%d-%s", 5, "x");
    EXPECT_EQ(buffer, out);
    EXPECT_STREQ(buffer, "5-x");
    EXPECT_EQ(formatText(out, nullptr), buffer);  // the same buffer, unchanged
    EXPECT_STREQ(buffer, "5-x");

    std::string longText(1000, 'a');
    EXPECT_EQ(formatText(out, "%s", longText.c_str()), buffer);
    // The longest result is 255 bytes, the terminator excluded.
    EXPECT_EQ(std::strlen(buffer), 255u);
    // A double-byte character that would be cut in two is left out whole.
    std::string cutPair = std::string(254, 'a') + "\x82\xa0";
    // 254 letters and a pair make 256 bytes, one too many, and keeping only the lead byte would
    // leave a broken character at the end.
    EXPECT_EQ(std::string(formatText(out, "%s", cutPair.c_str())), std::string(254, 'a'));
    std::string fitting = std::string(253, 'a') + "\x82\xa0" + "b";
    // 253 and 2 make exactly 255, so here the pair stays and only the b is dropped.
    EXPECT_EQ(std::string(formatText(out, "%s", fitting.c_str())),
              std::string(253, 'a') + "\x82\xa0");
}

TEST(TextScan, ReadWholeFile) {
    TextFixture fx;
    fx.write("SCRIPT/Start.txt", "#Start\r\nText\r\n");
    fx.write("SCRIPT/empty.txt", "");
    ASSERT_EQ(selectSubdirectory("script", 0), 1);
    PoolBuffer* buffer = nullptr;
    // The name is looked up in the selected directory and without regard to case, as the file was
    // written as Start.txt.
    ASSERT_EQ(readWholeFile("START.TXT", &buffer, 0), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->inUse, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->data), buffer->length),
              "#Start\r\nText\r\n");
    // The zero lies behind the counted bytes, so the data can be read as a C string although
    // length leaves it out.
    EXPECT_EQ(buffer->data[buffer->length], 0);
    // The file lock was given back.
    EXPECT_EQ(host().fileSignal->wait(0), platform::WaitResult::Signalled);
    // Set again after the check, so that the test itself does not keep the lock from the reads
    // that follow.
    host().fileSignal->set();
    filePool().releaseEntry(buffer);

    // An empty file is a success with length 0, not a failure.
    ASSERT_EQ(readWholeFile("empty.txt", &buffer, 1), 1);
    EXPECT_EQ(buffer->length, 0u);
    EXPECT_EQ(buffer->data[0], 0);
    filePool().releaseEntry(buffer);

    // Missing files, directories and names outside the game fail without a message.
    restoreBaseDirectory();
    // start.txt exists, but only in SCRIPT. With the base directory restored it must not be found.
    for (const char* name : {"missing.txt", "SCRIPT", "..\\x", "start.txt"}) {
        EXPECT_EQ(readWholeFile(name, &buffer, 0), 0) << name;
        // The pointer still held the released entry before the first of these calls, so a failure
        // has to clear it.
        EXPECT_EQ(buffer, nullptr);
    }
    EXPECT_TRUE(fx.messages().empty());
    EXPECT_EQ(host().fileSignal->wait(0), platform::WaitResult::Signalled);
    host().fileSignal->set();
}

TEST(TextScan, ReadFileAlloc) {
    TextFixture fx;
    fx.write("Data/atmsg.dat", "sample");
    std::unique_ptr<uint8_t[]> block;
    uint32_t size = 0;
    ASSERT_EQ(readFileAlloc("data\\ATMSG.DAT", block, &size), 1);
    EXPECT_EQ(size, 6u);
    // Reading the block as a C string relies on a zero after its 6 bytes, which the reported size
    // does not count.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get())), "sample");
    EXPECT_EQ(readFileAlloc("missing.dat", block, &size), 0);
    // Unlike readWholeFile, this one reports a missing file with a message.
    EXPECT_EQ(fx.messages(),
              (std::vector<std::string>{"file open error\nmissing.datの読み込みに失敗しました。"}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get())), "sample");  // kept
}

TEST(TextScan, OpenForReading) {
    TextFixture fx;
    fx.write("Data/a.bin", "abc");
    EXPECT_NE(openForReading("DATA/A.BIN"), nullptr);
    EXPECT_EQ(openForReading("Data"), nullptr);
    EXPECT_EQ(openForReading("..\\a.bin"), nullptr);
    EXPECT_EQ(openForReading(nullptr), nullptr);
}

TEST(TextScan, ReadTextLineTable) {
    TextFixture fx;
    fx.write("lines.txt", "\n\nfirst\n\n\t\nsec\tond\r\n\r\n" + toSjis("三行目"));
    fx.write("blank.txt", "\n\r\n\t\n");
    fx.write("pairs.txt", "a\x82\xa0\x82\xa0\n");
    struct Case {
        const char* file;
        int line;
        size_t outSize;
        int expected;
        std::string text;
    };
    // Only lines with content are numbered: those holding nothing but tabs or line ends are
    // skipped, and tabs inside a line are dropped, so "sec\tond" reads as "second". Past the last
    // line the result is 2. On 0 the reason is written to out under the same size limit: 5 bytes
    // hold two double-byte characters and the terminator.
    const Case cases[] = {
        {"lines.txt", 0, 64, 1, "first"},
        {"lines.txt", 1, 64, 1, "second"},
        {"lines.txt", 2, 64, 1, toSjis("三行目")},
        {"lines.txt", 3, 64, 2, ""},
        {"LINES.TXT", 0, 4, 1, "fir"},
        {"missing.txt", 0, 64, 0, toSjis("指定ファイルがありません。")},
        {"blank.txt", 0, 64, 0, toSjis("ファイルの内容がありません。")},
        {"blank.txt", 1, 64, 2, ""},
        {"pairs.txt", 0, 4, 1, "a\x82\xa0"},
        {"pairs.txt", 0, 3, 1, "a"},  // never half a character
        {"missing.txt", 0, 5, 0, toSjis("指定")},
    };
    for (const Case& c : cases) {
        char out[64] = "untouched";
        EXPECT_EQ(readTextLine(c.file, c.line, out, c.outSize), c.expected)
            << c.file << " " << c.line << " " << c.outSize;
        // At the end of the file the content of out is left open, so callers should not read it
        // after a 2.
        if (c.expected != 2) {
            EXPECT_EQ(std::string(out), c.text) << c.file << " " << c.line;
        }
    }
    EXPECT_EQ(readTextLine("lines.txt", 0, nullptr, 10), 0);
}

TEST(TextScan, CreatePathMakesOnlyTheLevelsWithASeparator) {
    TextFixture fx;
    // What follows the last separator is taken as a file name, so c is not created though the call
    // succeeds.
    EXPECT_EQ(createPath("a\\b\\c"), 1);
    EXPECT_TRUE(fx.isDir("a/b"));
    EXPECT_FALSE(fx.exists("a/b/c"));
    fx.makeDir("SAVEDATA");
    ASSERT_EQ(selectSubdirectory("SAVEDATA", 0), 1);
    EXPECT_EQ(createPath("x\\"), 1);  // relative to the current directory
    EXPECT_TRUE(fx.isDir("SAVEDATA/x"));
    // From SAVEDATA two steps up lead above the game's directory, and the call refuses.
    EXPECT_EQ(createPath("..\\..\\up\\"), 0);
}

}  // namespace
}  // namespace tov
