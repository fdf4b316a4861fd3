// The process-wide cosine table and its quadrant-symmetric look-up.
#include "render/blend/cosine_table.h"

#include <cmath>
#include <numbers>

namespace tov {

// Sine and cosine of whole degrees come from one stored quarter wave: an angle is reduced to
// 0..359, split into quadrant and remainder, and each value is read at r or 90 - r with the
// quadrant's sign.
const std::array<float, 91>& cosineTable() {
    static const std::array<float, 91> table = [] {
        std::array<float, 91> t{};
        for (int i = 0; i <= 90; ++i) {
            t[i] = static_cast<float>(std::cos(i * std::numbers::pi / 180.0));
        }
        return t;
    }();
    return table;
}

int32_t normaliseDegrees(int64_t degrees) {
    const int64_t r = degrees % 360;
    // The remainder keeps the dividend's sign, so -90 stays -90 and becomes 270 here.
    return static_cast<int32_t>(r < 0 ? r + 360 : r);
}

TableSinCos tableSinCos(int64_t degrees) {
    const std::array<float, 91>& t = cosineTable();
    const int32_t a = normaliseDegrees(degrees);
    const int32_t q = (a / 90) % 4;
    const int32_t r = a % 90;
    // For 210 degrees q is 2 and r is 30, giving sine -t[60] and cosine -t[30].
    switch (q) {
        case 0:
            return {t[90 - r], t[r]};
        case 1:
            return {t[r], -t[90 - r]};
        case 2:
            return {-t[90 - r], -t[r]};
        default:
            return {-t[r], t[90 - r]};
    }
}

}  // namespace tov
