// Selection of the instruction-set variant of the blending kernels (tests and benchmarks).
#pragma once

#include <cstdint>

namespace tov {

enum class BlendVariant : uint8_t {
    portable,  // baseline instruction set
    avx2,
    avx512,  // F and BW
};

// True when the processor can run the variant.
bool blendVariantSupported(BlendVariant variant);
// The variant the routines use; on first use the fastest supported one.
BlendVariant activeBlendVariant();
// Makes the routines use `variant`; false (nothing changed) when it is not supported.
bool selectBlendVariant(BlendVariant variant);

}  // namespace tov
