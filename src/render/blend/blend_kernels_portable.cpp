// The blending kernels built for the baseline instruction set.
#include <cstddef>
#include <cstdint>
#include <new>

#include "render/blend/blend_kernels.h"

// The loops are written to be vectorised; GCC's default optimisation level only does so for
// loops that need no alias check between source and target, which these do.
#if !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include "render/blend/blend_kernels_impl.h"

namespace tov::blend_detail {
constinit const KernelTable kPortableKernels = buildTable();
}  // namespace tov::blend_detail
