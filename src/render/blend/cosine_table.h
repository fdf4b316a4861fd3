// The engine's one table of 91 cosines for whole degrees, and sine and cosine read from it.
#pragma once

#include <array>
#include <cstdint>

namespace tov {

// cos(0 deg) .. cos(90 deg) in single precision, each computed from i * pi / 180; built once for
// the process on first use and never changed.
const std::array<float, 91>& cosineTable();

struct TableSinCos {
    float sine = 0.0f;
    float cosine = 0.0f;
};

// Sine and cosine of a whole-degree angle in 0..359 from the table by quadrant symmetry; any
// other angle is first brought into 0..359.
TableSinCos tableSinCos(int64_t degrees);

// An angle brought into 0..359.
int32_t normaliseDegrees(int64_t degrees);

}  // namespace tov
