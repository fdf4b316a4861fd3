// The Shift-JIS text scanning helpers that every text format of the engine uses: searches that
// skip trail bytes, clean-up of loaded text, quoted strings, tokens, bracketed blocks, keyword
// values, numbers, formatting, and whole-file and line reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/buffer_pool.h"
#include "platform/platform.h"

namespace tov {

// Texts are zero-terminated Shift-JIS byte strings. Searches return pointers into the text (or
// null); functions that edit in place take char*, the others const char* (with char* overloads
// that return char*).

// ------------------------------------------------------------------------------------------------
// Character level.

// 1 when text[position] is the first byte of a double-byte character (judged from the run of
// lead-byte values that ends there), else 0. A position before the start gives 0; one more than
// a byte before it also shows an error box (a caller's fault).
int isLeadByteAt(const char* text, ptrdiff_t position);

// The first byte c of text that is not the second byte of a double-byte character, or null.
// c 0 gives null.
const char* findChar(const char* text, char c);
// The first byte of text that is in set and not a second byte, or null.
const char* findAnyOf(const char* text, const char* set);
// Bytes before the first byte of set that is not a second byte; the length of text when none.
size_t spanUntil(const char* text, const char* set);
// The last p with start < p <= start + length - 1 holding c, or null; start itself is never
// examined and second bytes are not skipped.
const char* findLastByte(const char* start, size_t length, char c);
// The first byte that is not line feed, carriage return, tab or space (the terminating zero
// when there is none).
const char* skipBlanks(const char* text);
// The first occurrence of pattern ignoring the case of ASCII letters; null when either is null
// or empty or there is none.
const char* findTextNoCase(const char* text, const char* pattern);

inline char* findChar(char* text, char c) {
    return const_cast<char*>(findChar(static_cast<const char*>(text), c));
}
inline char* findAnyOf(char* text, const char* set) {
    return const_cast<char*>(findAnyOf(static_cast<const char*>(text), set));
}
inline char* findLastByte(char* start, size_t length, char c) {
    return const_cast<char*>(findLastByte(static_cast<const char*>(start), length, c));
}
inline char* skipBlanks(char* text) {
    return const_cast<char*>(skipBlanks(static_cast<const char*>(text)));
}
inline char* findTextNoCase(char* text, const char* pattern) {
    return const_cast<char*>(findTextNoCase(static_cast<const char*>(text), pattern));
}

// ------------------------------------------------------------------------------------------------
// Text clean-up (in place).

// Deletes every carriage return; returns the new length.
size_t removeCarriageReturns(char* text);

// Removes "//" line comments and "/*" "*/" block comments, turns ASCII blanks outside quoted
// strings into nothing and deletes carriage returns; returns the new length. Line feeds that end
// content remain; full-width spaces and blanks inside quotes stay. An unclosed quote stops the
// blank removal, shows an error box (the whole text as caption) and, when unclosedQuote is
// given, sets *unclosedQuote (it is never cleared here).
size_t stripComments(char* text, bool* unclosedQuote = nullptr);
// stripComments without its last step: every byte it would drop is a carriage return now, so
// that a caller can keep other data in step with the text while it removes them.
void markStrippedBytes(char* text, bool* unclosedQuote = nullptr);

// ------------------------------------------------------------------------------------------------
// Values.

// at must point at an opening double quote (otherwise, or null, null). The closing quote, or
// null for an empty string or one without a closing quote. When out is given and the content
// is shorter than outSize, the content is copied to out and terminated (else out is untouched).
const char* readQuoted(const char* at, char* out, size_t outSize);
inline char* readQuoted(char* at, char* out, size_t outSize) {
    return const_cast<char*>(readQuoted(static_cast<const char*>(at), out, outSize));
}

// Copies the token at the start of text, up to the first ',', ':', ';' or line feed outside a
// quoted string and not a second byte, into out (terminated, carriage returns deleted) and
// returns its length before that deletion. -1 (out untouched) for an empty token or one of
// limit bytes or more; out must hold limit bytes.
int nextToken(const char* text, char* out, size_t limit);

// Finds the bracketed block that starts text (after blanks) with "(", "{" or "[" and ends at the
// matching ")", "}" or "]" (any closing bracket closes any opening one), skipping nested blocks
// and quoted strings, at any depth. Returns the content (after blanks) with its length in
// *outLength; for an empty block, with required 0, the closing bracket with length 0. Null when
// text does not start with a bracket (no message), when the block does not end (a box says
// so) or when required is 1 and the block is empty (a box says so). outLength must not be null.
const char* findBracketed(const char* text, size_t* outLength, int required);
inline char* findBracketed(char* text, size_t* outLength, int required) {
    return const_cast<char*>(findBracketed(static_cast<const char*>(text), outLength, required));
}

// findBracketed with required 1; on success outCopy is replaced by a copy of the content
// followed by two zero bytes and the byte after the closing bracket is returned. Null on failure
// (outCopy unchanged; fatalError set when the copy could not be allocated).
const char* extractBracketed(const char* text, std::unique_ptr<char[]>& outCopy);

// 1 "DEFAULT", 2 "NULL", 3 "TRUE", 4 "FALSE", 5 "YES", 6 "NO" (whole text, any ASCII case),
// 0 otherwise and for null.
int keywordValue(const char* text);

// The decimal integer at the start of text after blanks, with an optional sign, as the C
// library's integer scan reads it; 0 when there is none or text is null. Digits beyond the
// 32-bit range wrap modulo 2^32.
int32_t parseInt(const char* text);

// 1 when every character may appear in a name: double-byte characters whole, single bytes from
// 33 up except "`", 127-160 and 224 and above. 0 for null or a lead byte as the last byte,
// 1 for an empty text.
int isPlainName(const char* text);

// printf-like formatting into the caller's 256-byte buffer, which is returned; the result is
// cut to 255 bytes (never inside a double-byte character). A null format returns the buffer
// unchanged.
inline constexpr size_t kFormatTextSize = 256;
const char* formatText(char (&buffer)[kFormatTextSize], const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// ------------------------------------------------------------------------------------------------
// Files. Paths are game paths resolved against the current directory (resolveInCurrent).

// Reads the whole file into a buffer of filePool() (scanned from the back when fromBack is 1)
// under fileSignal. 1 and *out = the buffer in use (length = file size, zero-terminated), or 0
// (*out null). The caller gives the buffer back with filePool().releaseEntry(*out). Missing
// files fail silently; size and read failures show "file open error" boxes.
int readWholeFile(const char* path, PoolBuffer** out, int fromBack);

// As readWholeFile into a new heap block of size + 1 bytes (the file plus a zero) owned by out;
// *outSize (when given) receives the size. 0 on failure: an open or read failure shows a box,
// an allocation failure sets fatalError to 1 without one.
int readFileAlloc(const char* path, std::unique_ptr<uint8_t[]>& out, uint32_t* outSize);

// The file opened for reading, or null when it does not exist or is a directory.
std::unique_ptr<platform::File> openForReading(const char* path);

// Reads the non-empty line after skipping lineNumber non-empty lines (carriage returns and tabs
// dropped, cut to outSize - 1 bytes, never inside a double-byte character) into out. 1 line read;
// 2 no such line; 0 the file is missing ("指定ファイルがありません。" in out) or has no content
// for lineNumber 0 ("ファイルの内容がありません。" in out). Texts copied to out are cut to fit;
// with a null out or outSize 0 nothing is written and 0 is returned.
int readTextLine(const char* path, int lineNumber, char* out, size_t outSize);

// Creates every directory along path (relative to the current directory) that ends in a
// backslash or slash; a last component without a trailing separator is not created. 1 when they
// all exist afterwards, else 0.
int createPath(const char* path);

}  // namespace tov
