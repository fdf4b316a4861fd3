// The argument block of the running command and the getters that read its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/value.h"

namespace tov {

struct ScriptState;
struct ScriptContext;

// Reads the bracketed block at the context's position (blanks skipped) into the state's
// argument buffer and moves the position past it. 1, or 0 with nothing changed when there is no
// block; an empty or unclosed block also gives 0 after the data-block message.
int ReadArgumentBlock(ScriptState& state, ScriptContext& ctx);

// Every getter takes the next argument of the running command. An argument ends at the first
// ',', ':', ';' or line feed outside quotes; carriage returns in it are dropped. A getter
// returns 0 and leaves the cursor where it was when there is no further argument, when it is
// empty, or when it is longer than size - 1 bytes; it returns 0 with the argument consumed when
// its evaluation or conversion fails.

// The raw text; a text of 2 bytes or more in double quotes loses its quotes.
int GetArgRaw(ScriptState& state, std::string& out, size_t size);
int GetArgRaw(ScriptState& state, char* buffer, size_t size);
// The evaluated argument as text; 0 when the text needs size bytes or more.
int GetArgString(ScriptState& state, std::string& out, size_t size);
int GetArgString(ScriptState& state, char* buffer, size_t size);
// The evaluated argument (at most 255 bytes) as an integer; a string fails.
int GetArgInt(ScriptState& state, int32_t* out);
// The evaluated argument (at most 255 bytes) stored by type: 1 and 2 an int32_t, 4 a float,
// 8 a double, 16 text cut to size - 1 bytes (nothing stored when size < 2). A string result fails
// unless type is 16; other types store nothing and give 1.
int GetArgTyped(ScriptState& state, void* out, uint32_t type, size_t size);
int GetArgFloat(ScriptState& state, float* out);
int GetArgDouble(ScriptState& state, double* out);
// GetArgString (64) read as a decimal number; when none is read, the text is evaluated again
// and accepted when it gives a flag or integer. *out is 0 on failure.
int GetArgDecimal(ScriptState& state, int32_t* out);
// GetArgRaw (64) read as hexadecimal; 0 when no number is read.
int GetArgHex(ScriptState& state, uint32_t* out);
// "Default" gives 2 and "MSGSIZE" 4 (nothing stored); otherwise left (decimal), top, w, h with
// negative w, h meaning right = left - w, bottom = top - h; 1, or 0 when one is missing.
int GetArgRect(ScriptState& state, int32_t out[4]);

// Takes the next argument's raw text span (quotes kept) without evaluating it; the primitive
// under the getters. 1, or 0 as the getters' "no argument" cases.
int TakeArgument(ScriptState& state, std::string& out, size_t size);

// Reads a decimal or hexadecimal number at the start of text as the C library's "%d" / "%x"
// would (leading blanks and a sign for decimals); false when none is there.
bool ScanDecimal(std::string_view text, int32_t* out);
bool ScanHex(std::string_view text, uint32_t* out);

}  // namespace tov
