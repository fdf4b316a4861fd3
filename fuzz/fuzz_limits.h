// Limits the fuzz targets lower from the engine's defaults, so that an input that runs into one
// costs about as much as any other.
#pragma once

#include <cstddef>

namespace tov::fuzz {

// Chained definitions grow a text up to the substitution limit: a few times the largest input
// reaches the same refusal without spending a tenth of a second on each such input.
inline constexpr size_t kSubstitutionLimit = 16u << 10;

}  // namespace tov::fuzz
