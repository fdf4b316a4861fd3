// The safe formatter of SetSymbol: one C-style conversion per piece, by the value's real type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/value.h"

namespace tov {

// The most bytes one formatted piece may produce (the engine's 256-byte format buffer less its
// terminating zero).
inline constexpr size_t kMaxFormattedPiece = 255;

// Formats piece, which starts with '%': a conversion of "diuxXocs" with flags "-+ #0", a decimal
// width and a precision is applied to value (integers by conversion, floats and doubles
// truncated for the integer conversions, texts and numbers as text for "s", a text for any
// conversion is shown as text); the bytes after the conversion follow literally. Any other
// conversion ("%n", "*" widths, "%f", a lone "%") leaves the whole piece as literal text. The
// result is cut to kMaxFormattedPiece bytes (never inside a double-byte character).
void FormatSymbolPiece(std::string_view piece, const Value& value, std::string& out);

}  // namespace tov
