#pragma once

namespace qor
{

// The circle constants, to double precision. TWO_PI and HALF_PI are exact
// multiples of PI (scaling by two is exact in binary floating point).
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 2.0 * PI;
constexpr double HALF_PI = 0.5 * PI;

static_assert(TWO_PI == 6.283185307179586 && HALF_PI == 1.5707963267948966);

} // namespace qor
