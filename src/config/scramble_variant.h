// Selection of the instruction-set variant of the scrambler's block loops (tests and benchmarks).
#pragma once

#include <cstdint>

namespace tov {

enum class ScrambleVariant : uint8_t {
    portable,  // baseline instruction set
    avx2,
};

// True when the processor can run the variant.
bool scrambleVariantSupported(ScrambleVariant variant);
// The variant the scrambler uses; on first use the fastest supported one.
ScrambleVariant activeScrambleVariant();
// Makes the scrambler use `variant`; false (nothing changed) when it is not supported.
bool selectScrambleVariant(ScrambleVariant variant);

}  // namespace tov
