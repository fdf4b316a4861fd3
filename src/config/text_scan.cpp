// The Shift-JIS text scanning helpers: searches, clean-up, values, formatting and file reading.
#include "config/text_scan.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "base/sjis.h"

namespace tov {

namespace {

// The engine's own texts, in Shift-JIS.
// "エラーです。" / "先導バイト検索のエラー"
constexpr const char* kLeadSearchText = "\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42";
constexpr const char* kLeadSearchCaption =
    "\x90\xe6\x93\xb1\x83\x6f\x83\x43\x83\x67\x8c\x9f\x8d\xf5\x82\xcc\x83\x47\x83\x89\x81\x5b";
// "”の閉じる表現がありません"
constexpr const char* kUnclosedQuote =
    "\x81\x68\x82\xcc\x95\xc2\x82\xb6\x82\xe9\x95\x5c\x8c\xbb\x82\xaa\x82\xa0\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1";
// "データ部終了表現がありません Error 1"
constexpr const char* kNoBlockEnd =
    "\x83\x66\x81\x5b\x83\x5e\x95\x94\x8f\x49\x97\xb9\x95\x5c\x8c\xbb\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb9\x82\xf1 Error 1";
// "データ内容がありません Error01"
constexpr const char* kEmptyBlock =
    "\x83\x66\x81\x5b\x83\x5e\x93\xe0\x97\x65\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    " Error01";
// "%sのサイズを取得できません。"
constexpr const char* kNoSize =
    "%s\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// "%sの読み込みに失敗しました。"
constexpr const char* kReadFailed =
    "%s\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd\x81\x42";
constexpr const char* kFileOpenError = "file open error";
// "指定ファイルがありません。"
constexpr const char* kNoSuchFile =
    "\x8e\x77\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// "ファイルの内容がありません。"
constexpr const char* kNoContent =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xe0\x97\x65\x82\xaa\x82\xa0\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42";

bool leadValue(char c) {
    return isLeadByte(static_cast<uint8_t>(c));
}

// The first byte at or after from (inside text) that is in set (or equals the single byte when
// set is one byte) and is not a second byte; judged from the start of text, so that a search
// may resume in the middle of a text without losing track of double-byte characters.
const char* findFrom(const char* text, const char* from, const char* set) {
    for (;;) {
        // strpbrk and strchr compare single bytes, so a hit can be the second half of a character.
        // The bytes 81 5B are one character: a search for '[' (5B) stops on the second byte, sees
        // the lead byte 81 before it and goes on from the next byte.
        const char* hit = set[1] ? std::strpbrk(from, set) : std::strchr(from, set[0]);
        if (!hit || set[0] == 0) return nullptr;
        if (hit == text || !isLeadByteAt(text, hit - 1 - text)) return hit;
        from = hit + 1;
    }
}

unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool equalNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(static_cast<unsigned char>(a[i])) !=
            lowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool wholeEqualNoCase(const char* a, const char* b) {
    size_t n = std::strlen(b);
    return std::strlen(a) == n && equalNoCase(a, b, n);
}

// The closing quote of the quoted string that opens at q, with an empty string ("") counted as
// a closed string too; null when the string does not close.
const char* closingQuote(const char* q) {
    // readQuoted answers an empty string with null, which the callers take for an unclosed one, so
    // the empty pair is handled first.
    if (q[1] == '"') return q + 1;
    return readQuoted(q, nullptr, 0);
}

// Copies text into out (outSize bytes), cut to fit and never inside a double-byte character.
void copyCut(char* out, size_t outSize, const char* text) {
    if (!out || outSize == 0) return;
    size_t n = 0;
    while (text[n]) {
        size_t width = (leadValue(text[n]) && text[n + 1]) ? 2 : 1;
        // One byte is kept for the zero: with outSize 4, two double-byte characters are cut to the
        // first, as 2 + 2 exceeds 3.
        if (n + width > outSize - 1) break;
        n += width;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Holds fileSignal for the life of the object (when it exists and is not stopped).
struct FileLock {
    platform::Event* signal = nullptr;
    FileLock() {
        platform::Event* s = host().fileSignal.get();
        if (s && s->wait(platform::kInfinite) == platform::WaitResult::Signalled) signal = s;
    }
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Clearing signal makes a second call do nothing. Callers can therefore unlock early, before
    // showing a message, and leave the destructor to cover the other returns.
    void unlock() {
        if (signal) signal->set();
        signal = nullptr;
    }
};

// A byte reader over a file with a small buffer, so that a line read never loads the whole file.
struct ByteReader {
    platform::File& file;
    char buffer[4096];
    size_t filled = 0;
    size_t next = 0;

    explicit ByteReader(platform::File& f) : file(f) {}
    // The next byte as 0-255, or -1 at the end of the file.
    int get() {
        if (next == filled) {
            filled = file.read(buffer, sizeof buffer);
            next = 0;
            if (filled == 0) return -1;
        }
        return static_cast<unsigned char>(buffer[next++]);
    }
    // Refilling waits for the next get(), so the byte just returned is still in buffer and next is
    // at least 1.
    void unget() { --next; }  // only right after a get() that returned a byte
};

}  // namespace

// ------------------------------------------------------------------------------------------------
// Character level.

int isLeadByteAt(const char* text, ptrdiff_t position) {
    if (!text) return 0;
    if (position < 0) {
        // Position -1, the byte before the text, gets a silent 0; anything lower also shows the
        // message.
        if (position < -1) showMessage(kLeadSearchText, kLeadSearchCaption, kMessageOk);
        return 0;
    }
    if (!leadValue(text[position])) return 0;
    ptrdiff_t run = 0;
    // Counts the unbroken run of lead-valued bytes ending at position. The byte before the run is
    // no lead byte, so pairing starts at the run's first byte: an odd count makes position the
    // first half of a character, an even count the second. In 83 83 41 the byte at 1 has a run of
    // 2 and gives 0.
    for (ptrdiff_t q = position; q >= 0 && leadValue(text[q]); --q) ++run;
    return (run & 1) ? 1 : 0;
}

const char* findChar(const char* text, char c) {
    if (!text || c == 0) return nullptr;
    const char set[2] = {c, 0};
    return findFrom(text, text, set);
}

const char* findAnyOf(const char* text, const char* set) {
    if (!text || !set || !*set) return nullptr;
    return findFrom(text, text, set);
}

size_t spanUntil(const char* text, const char* set) {
    if (!text) return 0;
    const char* hit = findAnyOf(text, set);
    return hit ? static_cast<size_t>(hit - text) : std::strlen(text);
}

const char* findLastByte(const char* start, size_t length, char c) {
    if (!start) return nullptr;
    for (size_t k = length; k >= 2; --k)
        if (start[k - 1] == c) return start + (k - 1);
    return nullptr;
}

const char* skipBlanks(const char* text) {
    if (!text) return nullptr;
    while (*text == '\n' || *text == '\r' || *text == '\t' || *text == ' ') ++text;
    return text;
}

const char* findTextNoCase(const char* text, const char* pattern) {
    if (!text || !pattern || !*text || !*pattern) return nullptr;
    const auto first = static_cast<unsigned char>(pattern[0]);
    char set[3] = {pattern[0], 0, 0};
    // Both cases of a first letter go into the set, so a pattern starting with 's' looks for 's'
    // or 'S'. For other characters set[1] stays zero and findFrom takes its single-byte path.
    if (first >= 'a' && first <= 'z') set[1] = static_cast<char>(first - ('a' - 'A'));
    if (first >= 'A' && first <= 'Z') set[1] = static_cast<char>(first + ('a' - 'A'));
    const size_t n = std::strlen(pattern);
    for (const char* from = text;;) {
        const char* hit = findFrom(text, from, set);
        if (!hit) return nullptr;
        // The compare stops at the text's end: the pattern holds no zero byte to match it.
        if (equalNoCase(hit, pattern, n)) return hit;
        from = hit + 1;
    }
}

// ------------------------------------------------------------------------------------------------
// Text clean-up.

size_t removeCarriageReturns(char* text) {
    if (!text) return 0;
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != '\r') *out++ = *in;
    *out = 0;
    return static_cast<size_t>(out - text);
}

size_t stripComments(char* text, bool* unclosedQuote) {
    if (!text) return 0;
    // The carriage return serves as the deletion mark: the marking pass leaves the length alone,
    // and the removal then drops the marks along with carriage returns that were in the text
    // already, those in quoted strings included.
    markStrippedBytes(text, unclosedQuote);
    return removeCarriageReturns(text);
}

void markStrippedBytes(char* text, bool* unclosedQuote) {
    if (!text) return;
    // Line comments. A comment that runs to the end of the text without a line feed is kept.
    for (char* from = text;;) {
        // Plain strstr is enough because '/' and '*' lie below the range of Shift-JIS second
        // bytes. Quotes play no part in the two comment passes, so a "//" inside a quoted string
        // starts a comment as well.
        char* start = std::strstr(from, "//");
        if (!start) break;
        char* lineFeed = std::strchr(start, '\n');
        if (!lineFeed) break;
        // The + 1 marks the line feed too, so the next line joins what stood before the comment:
        // "a//b", a line feed and "c" end up as "ac".
        std::memset(start, '\r', static_cast<size_t>(lineFeed - start) + 1);
        from = lineFeed + 1;
    }
    // Block comments, with the line break that follows them.
    for (char* from = text;;) {
        char* start = std::strstr(from, "/*");
        if (!start) break;
        char* close = std::strstr(start + 2, "*/");
        if (!close) break;
        char* end = close + 2;
        if (*end == '\n') {
            ++end;
            if (end[0] == '\r' && end[1] == '\n') end += 2;
        }
        std::memset(start, '\r', static_cast<size_t>(end - start));
        from = end;
    }
    // Blanks outside quoted strings.
    for (char* p = text;;) {
        p = std::strpbrk(p, "\t\r\" ");
        if (!p) break;
        if (*p == '"' && (p == text || !isLeadByteAt(text, p - 1 - text))) {
            const char* close = closingQuote(p);
            if (!close) {
                showMessageIf(kUnclosedQuote, text, kMessageOk, 1);
                // With no closing quote the end of the string is unknown, so the pass stops and
                // later blanks stay. The flag is only raised here, not cleared, so the caller has
                // to start it at false.
                if (unclosedQuote) *unclosedQuote = true;
                break;
            }
            p = const_cast<char*>(close) + 1;
            continue;
        }
        *p++ = '\r';
    }
}

// ------------------------------------------------------------------------------------------------
// Values.

const char* readQuoted(const char* at, char* out, size_t outSize) {
    if (!at || *at != '"' || at[1] == '"') return nullptr;
    const char* close = findChar(at + 1, '"');
    if (!close) return nullptr;
    const size_t length = static_cast<size_t>(close - at - 1);
    // A value that needs more than outSize - 1 bytes leaves out untouched, yet the closing quote
    // is still returned. closingQuote() passes null and 0 just to find the end.
    if (out && length < outSize) {
        std::memcpy(out, at + 1, length);
        out[length] = 0;
    }
    return close;
}

int nextToken(const char* text, char* out, size_t limit) {
    if (!text || !out) return -1;
    static constexpr const char* kSeparators = ",:;\n";
    const char* end = findFrom(text, text, kSeparators);
    if (!end) end = text + std::strlen(text);
    if (end == text || static_cast<size_t>(end - text) >= limit) return -1;
    // A separator inside a quoted string does not end the token.
    for (const char* from = text;;) {
        const char* quote = findFrom(text, from, "\"");
        if (!quote || quote >= end) break;
        const char* close = closingQuote(quote);
        if (!close) break;
        // The separator found was inside the string, so the search resumes behind the closing
        // quote. For the text "a,b",c the first end is 2, the quote closes at 4 and end moves to
        // 5, which gives the token "a,b" with its quotes.
        if (close > end) {
            end = findFrom(text, close + 1, kSeparators);
            if (!end) end = close + 1 + std::strlen(close + 1);
        }
        from = close + 1;
    }
    const size_t length = static_cast<size_t>(end - text);
    if (length >= limit) return -1;
    std::memcpy(out, text, length);
    out[length] = 0;
    removeCarriageReturns(out);
    // Counted before the carriage returns were removed, so text plus this value is the separator
    // or the end of the text; out itself may be shorter.
    return static_cast<int>(length);
}

// Iterative, with a depth counter in place of one call per nesting level, so that a text of
// any number of opening brackets ends in the "no end" failure instead of exhausting the stack.
const char* findBracketed(const char* text, size_t* outLength, int required) {
    if (!text || !outLength) return nullptr;
    const char* p = skipBlanks(text);
    if (*p != '(' && *p != '{' && *p != '[') return nullptr;
    // Blanks behind the opening bracket are left out of the block; blanks before the closing one
    // stay in it.
    const char* start = skipBlanks(p + 1);
    size_t depth = 1;
    const char* from = start;
    for (;;) {
        const char* hit = findFrom(text, from, ")}]\"({[");
        if (!hit) {
            showMessage(kNoBlockEnd, "", kMessageOk);
            return nullptr;
        }
        switch (*hit) {
            case ')':
            case '}':
            case ']':
                // Any closing bracket closes any opening one, as only the depth is counted. For
                // "(a[b]c)" it goes 1, 2, 1, 0 and the length is 5.
                if (--depth == 0) {
                    if (hit != start) {
                        *outLength = static_cast<size_t>(hit - start);
                        return start;
                    }
                    // Only required == 1 makes an empty block a failure. Otherwise the closing
                    // bracket is returned with length 0, so the caller can tell it from a missing
                    // block by the non-null result.
                    if (required == 1) {
                        showMessage(kEmptyBlock, "", kMessageOk);
                        return nullptr;
                    }
                    *outLength = 0;
                    return hit;
                }
                from = hit + 1;
                break;
            case '"': {
                const char* close = closingQuote(hit);
                from = close ? close + 1 : hit + 1;
                break;
            }
            default:
                ++depth;
                from = hit + 1;
                break;
        }
    }
}

const char* extractBracketed(const char* text, std::unique_ptr<char[]>& outCopy) {
    size_t length = 0;
    const char* start = findBracketed(text, &length, 1);
    if (!start) return nullptr;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 2]);
    if (!copy) {
        reportOutOfMemory();
        return nullptr;
    }
    std::memcpy(copy.get(), start, length);
    copy[length] = 0;
    copy[length + 1] = 0;
    outCopy = std::move(copy);
    // start + length is the closing bracket, so scanning can go on right behind it: for "(ab)c"
    // the result points at c. outCopy is replaced only when this point is reached.
    return start + length + 1;
}

int keywordValue(const char* text) {
    if (!text) return 0;
    // The order fixes the results: the value is the index plus one, so TRUE gives 3 and NO gives
    // 6. Words added here need the loop's 6 raised as well.
    static constexpr const char* kWords[] = {"DEFAULT", "NULL", "TRUE", "FALSE", "YES", "NO"};
    for (int i = 0; i < 6; ++i)
        if (wholeEqualNoCase(text, kWords[i])) return i + 1;
    return 0;
}

int32_t parseInt(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    // Unsigned arithmetic wraps where signed overflow would be undefined: "4294967295" comes out
    // as -1. Reading stops at the first non-digit, so a text without leading digits gives 0.
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + uint32_t(*text - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int isPlainName(const char* text) {
    if (!text) return 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (isLeadByte(*p)) {
            if (p[1] == 0) return 0;
            p += 2;
            continue;
        }
        const unsigned c = *p++;
        // Refuses controls, the space, the backquote, 127 to 160 and whatever from 224 up was not
        // taken as a lead byte; 161 to 223, the half-width katakana range, pass. An empty text has
        // no byte to refuse and returns 1.
        if (c < 33 || c == '`' || (c >= 127 && c <= 160) || c >= 224) return 0;
    }
    return 1;
}

const char* formatText(char (&buffer)[kFormatTextSize], const char* format, ...) {
    if (!format) return buffer;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) buffer[0] = 0;
    buffer[sizeof buffer - 1] = 0;
    // A cut through a double-byte character would leave a lead byte that swallows the
    // terminating zero in every later scan.
    if (written >= static_cast<int>(sizeof buffer) && isLeadByteAt(buffer, sizeof buffer - 2))
        buffer[sizeof buffer - 2] = 0;
    return buffer;
}

// ------------------------------------------------------------------------------------------------
// Files.

std::unique_ptr<platform::File> openForReading(const char* path) {
    platform::Resolved where = resolveInCurrent(path, true);
    if (where.error != platform::PathError::None || platform::isDirectory(where.path))
        return nullptr;
    return platform::File::open(where.path, platform::File::Mode::Read);
}

int readWholeFile(const char* path, PoolBuffer** out, int fromBack) {
    if (!out) return 0;
    char message[kFormatTextSize];
    *out = nullptr;
    // Declared before file, so on return the file is closed first and only then is the event set
    // for the next user.
    FileLock lock;
    std::unique_ptr<platform::File> file = openForReading(path);
    if (!file) return 0;
    std::optional<uint64_t> size = file->size();
    if (!size || *size >= UINT32_MAX) {
        // File and lock are given up before the message, so neither is held while it is shown.
        file.reset();
        lock.unlock();
        showMessage(formatText(message, kNoSize, path), kFileOpenError, kMessageOk);
        return 0;
    }
    const auto length = static_cast<uint32_t>(*size);
    PoolBuffer* buffer = filePool().acquire(length, fromBack);
    if (!buffer || buffer->length != length) {
        if (!buffer) reportOutOfMemory();
        filePool().releaseEntry(buffer);
        return 0;
    }
    if (!file->seek(0) || file->read(buffer->data, length) != length) {
        file.reset();
        filePool().releaseEntry(buffer);
        lock.unlock();
        showMessage(formatText(message, kReadFailed, path), kFileOpenError, kMessageOk);
        return 0;
    }
    *out = buffer;
    return 1;
}

int readFileAlloc(const char* path, std::unique_ptr<uint8_t[]>& out, uint32_t* outSize) {
    char message[kFormatTextSize];
    FileLock lock;
    std::unique_ptr<platform::File> file = openForReading(path);
    if (!file) {
        lock.unlock();
        showMessage(formatText(message, kReadFailed, path), kFileOpenError, kMessageOk);
        return 0;
    }
    std::optional<uint64_t> size = file->size();
    if (!size || *size >= UINT32_MAX) {
        file.reset();
        lock.unlock();
        showMessage(formatText(message, kNoSize, path), kFileOpenError, kMessageOk);
        return 0;
    }
    const auto length = static_cast<uint32_t>(*size);
    // One byte more than the file, for the zero written below; *outSize does not count it. out
    // keeps its old block unless the whole read succeeds.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t{length} + 1]);
    if (!block) {
        reportOutOfMemory();
        return 0;
    }
    if (!file->seek(0) || file->read(block.get(), length) != length) {
        file.reset();
        lock.unlock();
        showMessage(formatText(message, kReadFailed, path), kFileOpenError, kMessageOk);
        return 0;
    }
    block[length] = 0;
    out = std::move(block);
    if (outSize) *outSize = length;
    return 1;
}

int readTextLine(const char* path, int lineNumber, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    std::unique_ptr<platform::File> file = openForReading(path);
    if (!file) {
        copyCut(out, outSize, kNoSuchFile);
        return 0;
    }
    ByteReader in(*file);
    // Lines that hold nothing but carriage returns and tabs count as empty.
    auto content = [](int c) { return c != '\r' && c != '\t'; };
    for (int skipped = 0, lineHasContent = 0; skipped < lineNumber;) {
        int c = in.get();
        if (c < 0) return 2;
        if (c == '\n') {
            if (lineHasContent) ++skipped;
            lineHasContent = 0;
        } else if (content(c)) {
            lineHasContent = 1;
            // The second byte is read along with its lead byte, so that a second byte of lead
            // value is not taken for the start of another character.
            if (isLeadByte(static_cast<uint8_t>(c))) {
                int trail = in.get();
                // A line feed behind a lone lead byte still has to end the line, so it goes back
                // for the loop to read.
                if (trail == '\n') in.unget();
            }
        }
    }
    size_t length = 0;
    for (;;) {
        int c = in.get();
        if (c < 0) break;
        if (c == '\n') {
            if (length > 0) break;
            continue;
        }
        if (!content(c)) continue;
        if (length >= outSize - 1) break;
        if (isLeadByte(static_cast<uint8_t>(c))) {
            int trail = in.get();
            if (trail < 0 || trail == '\n') {
                // A lone lead byte at the end of a line is not a character; drop it.
                if (trail == '\n' && length > 0) break;
                continue;
            }
            if (length + 2 > outSize - 1) break;
            out[length++] = static_cast<char>(c);
            out[length++] = static_cast<char>(trail);
            continue;
        }
        out[length++] = static_cast<char>(c);
    }
    out[length] = 0;
    if (length > 0) return 1;
    if (lineNumber != 0) return 2;
    copyCut(out, outSize, kNoContent);
    return 0;
}

int createPath(const char* path) {
    return createDirectoryLevels(host().currentDirectory, path);
}

}  // namespace tov
