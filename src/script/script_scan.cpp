// Shift-JIS aware scanning used by the argument reader and the expression lexer.
#include "script/script_scan.h"

#include <cstdint>

#include "base/host.h"
#include "base/sjis.h"

namespace tov {

namespace {

constexpr int kMaxBracketDepth = 256;

// "データ部終了表現がありません Error 1"
constexpr char kBlockUnclosed[] =
    "\x83\x66\x81\x5b\x83\x5e\x95\x94\x8f\x49\x97\xb9\x95\x5c\x8c\xbb\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb9\x82\xf1 Error 1";
// "データ内容がありません Error01"
constexpr char kBlockEmpty[] =
    "\x83\x66\x81\x5b\x83\x5e\x93\xe0\x97\x65\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    " Error01";

// A lead byte counts only when another byte follows it, so the callers' step of 2 cannot pass the
// end. Skipping pairs matters because a trail byte can equal a bracket: in 0x81 0x5B the second
// byte is '['.
bool leadAt(std::string_view text, size_t i) {
    return i + 1 < text.size() && isLeadByte(static_cast<uint8_t>(text[i]));
}

// Bytes the block and argument scans stop at: lead bytes, brackets, quotes, separators.
enum : uint8_t { kLead = 1, kBracket = 2, kQuote = 4, kSeparator = 8 };
// One table lookup per byte lets the scans pass ordinary text quickly. Each scan masks the classes
// it needs: the block scan ignores separators, the argument scan ignores brackets.
struct ScanClasses {
    uint8_t bits[256] = {};
    constexpr ScanClasses() {
        for (int b = 0; b < 256; ++b) {
            if (isLeadByte(static_cast<uint8_t>(b))) bits[b] = kLead;
        }
        for (char c : std::string_view("(){}[]")) bits[static_cast<uint8_t>(c)] = kBracket;
        bits[static_cast<uint8_t>('"')] = kQuote;
        for (char c : std::string_view(",:;\n")) bits[static_cast<uint8_t>(c)] = kSeparator;
    }
};
constexpr ScanClasses kScan;

}  // namespace

size_t SkipScriptBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && isScriptBlank(text[pos])) ++pos;
    return pos;
}

// The byte at open is taken to be a quote and is not checked. An empty string and an unclosed one
// both give npos, so a caller that must tell them apart looks at the next byte itself.
size_t FindClosingQuote(std::string_view text, size_t open) {
    size_t i = open + 1;
    if (i >= text.size() || text[i] == '"') return std::string_view::npos;
    while (i < text.size()) {
        if (leadAt(text, i)) {
            i += 2;
            continue;
        }
        if (text[i] == '"') return i;
        ++i;
    }
    return std::string_view::npos;
}

BracketResult FindBracketedBlock(std::string_view text, size_t pos, bool emptyIsError, bool report,
                                 BracketedBlock* out) {
    size_t p = SkipScriptBlanks(text, pos);
    if (p >= text.size() || (text[p] != '(' && text[p] != '{' && text[p] != '[')) {
        return BracketResult::NoBlock;
    }
    // Only the blanks after the opening bracket are dropped; those before the closing one stay in
    // the content. For "( ab )" start is 2 and the close is at 5, giving length 3 and afterClose
    // 6.
    size_t start = SkipScriptBlanks(text, p + 1);
    int depth = 1;
    size_t i = start;
    while (i < text.size()) {
        uint8_t cls = kScan.bits[static_cast<uint8_t>(text[i])];
        if ((cls & (kLead | kBracket | kQuote)) == 0) {
            ++i;
            continue;
        }
        if (leadAt(text, i)) {
            i += 2;
            continue;
        }
        char c = text[i];
        if (c == ')' || c == '}' || c == ']') {
            if (--depth == 0) {
                // Since start is already past the blanks, "( )" counts as empty too. Without
                // emptyIsError it is Found with length 0.
                if (i == start && emptyIsError) {
                    if (report) ShowScriptMessage(kBlockEmpty, "");
                    return BracketResult::Empty;
                }
                // out is written only here, so with any other result it keeps its old values.
                out->contentStart = start;
                out->contentLength = i - start;
                out->afterClose = i + 1;
                return BracketResult::Found;
            }
        } else if (c == '(' || c == '{' || c == '[') {
            // The outermost bracket is depth 1, so 256 open brackets pass and the 257th is
            // refused.
            if (++depth > kMaxBracketDepth) {
                if (report) ShowScriptMessage(kBlockUnclosed, "");
                return BracketResult::TooDeep;
            }
        } else if (c == '"') {
            size_t close = FindClosingQuote(text, i);
            if (close != std::string_view::npos) i = close;
        }
        ++i;
    }
    if (report) ShowScriptMessage(kBlockUnclosed, "");
    return BracketResult::Unclosed;
}

// Brackets do not shield separators here: for "f(a,b)" from 0 the result is 3, the comma inside
// the parentheses. The position returned is that of the separator itself, not the one after it.
size_t ArgumentEnd(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size()) {
        uint8_t cls = kScan.bits[static_cast<uint8_t>(text[i])];
        if ((cls & (kLead | kQuote | kSeparator)) == 0) {
            ++i;
            continue;
        }
        if (leadAt(text, i)) {
            i += 2;
            continue;
        }
        char c = text[i];
        if (c == ',' || c == ':' || c == ';' || c == '\n') return i;
        if (c == '"') {
            // An empty pair of quotes is no quoted string, and its second quote opens none.
            size_t close = FindClosingQuote(text, i);
            // A closed string is jumped over whole, so "a,b",c with its quotes ends at 5. An
            // unclosed quote is passed as an ordinary byte, and the next separator still ends the
            // argument.
            if (close != std::string_view::npos) {
                i = close;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
            }
        }
        ++i;
    }
    return text.size();
}

}  // namespace tov
