// Shift-JIS aware scanning used by the argument reader and the expression lexer.
#pragma once

#include <cstddef>
#include <string_view>

namespace tov {

// True for line feed, carriage return, tab and space.
constexpr bool isScriptBlank(char c) {
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

// First position at or after pos that is not a blank (text.size() when none).
size_t SkipScriptBlanks(std::string_view text, size_t pos);

// The closing quote that matches the opening quote at open (double-byte characters skipped),
// or npos when there is none or the string is empty.
size_t FindClosingQuote(std::string_view text, size_t open);

// A bracketed block: blanks are skipped before the opening bracket, which must be one of "({[";
// nested blocks and quoted strings inside are skipped, any of ")}]" closes. Content excludes the
// brackets and the blanks right after the opening one.
struct BracketedBlock {
    size_t contentStart = 0;
    size_t contentLength = 0;
    size_t afterClose = 0;
};

enum class BracketResult { Found, NoBlock, Unclosed, Empty, TooDeep };

// emptyIsError: an empty block is refused (Empty). With report set, Unclosed, Empty and TooDeep
// show the engine's data-block messages. Nesting deeper than 256 is refused.
BracketResult FindBracketedBlock(std::string_view text, size_t pos, bool emptyIsError, bool report,
                                 BracketedBlock* out);

// The end of the argument that starts at from: the first ',', ':', ';' or line feed that is not
// inside a quoted string nor a trail byte. Returns that position (text.size() when none).
size_t ArgumentEnd(std::string_view text, size_t from);

// Shows one of the engine's message boxes (owner: the main window, OK).
void ShowScriptMessage(const char* sjisText, const char* sjisCaption);

}  // namespace tov
