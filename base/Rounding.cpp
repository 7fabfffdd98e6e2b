// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rounding.h"

#include <algorithm>
#include <cmath>

qint64 RoundHalfEven(double value)
{
    constexpr double limit = 9.0e18;
    if (!std::isfinite(value)) {
        return 0;
    }
    const double r = std::nearbyint(std::clamp(value, -limit, limit));
    // nearbyint follows the current rounding mode; the default one is to nearest, ties even.
    return static_cast<qint64>(r);
}
