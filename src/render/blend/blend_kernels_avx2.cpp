// The blending kernels built for AVX2, chosen at run time on processors that have it.
#include <cstddef>
#include <cstdint>
#include <new>

#include "render/blend/blend_kernels.h"

// Everything below is compiled for AVX2 and has internal linkage, so no function of this file can
// be picked by the linker for code that runs on a processor without it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC optimize("O3")
#pragma GCC target("avx2")
#endif
#include "render/blend/blend_kernels_impl.h"

namespace tov::blend_detail {
constinit const KernelTable kAvx2Kernels = buildTable();
}  // namespace tov::blend_detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
