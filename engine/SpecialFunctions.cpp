/*
 * Special functions for the n-sphere's modes: logGamma, a log-space multiplicity built on it, and
 * the normalised Gegenbauer recurrence.
 */
#include "SpecialFunctions.h"

#include "MathConstants.h"

#include <cmath>

namespace qor
{

double logGamma(double x)
{
    // Reflection through Gamma(x) Gamma(1 - x) = pi / sin(pi x). For x < 0.5, 1 - x exceeds 0.5,
    // so the recursion goes only one level deep.
    if (x < 0.5)
        return std::log(PI / std::fabs(std::sin(PI * x))) - logGamma(1.0 - x);

    static constexpr double c[9] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                                    771.32342877765313,   -176.61502916214059,   12.507343278686905,
                                    -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
    x -= 1.0;
    double s = c[0];
    for (int i = 1; i < 9; ++i)
        s += c[i] / (x + i);
    const double t = x + 7.5;
    return 0.9189385332046727 + (x + 0.5) * std::log(t) - t + std::log(s);
}

void gegenbauerNorm(double n, double x, double* out)
{
    const double a = (n - 1.0) / 2.0;
    out[0] = 1.0;
    out[1] = x;
    for (int k = 1; k <= GEGENBAUER_COUNT - 2; ++k)
        out[k + 1] = (2.0 * (k + a) * x * out[k] - k * out[k - 1]) / (k + 2.0 * a);
}

double sphereMult(int l, double n)
{
    if (l == 0)
        return 1.0;
    // Works in logs so the Gamma values cannot overflow. At n = 2 and l = 1 the result is exp(log
    // 3) = 3, matching 2l + 1.
    return std::exp(std::log(2.0 * l + n - 1.0) + logGamma(l + n - 1.0) - logGamma(l + 1.0) - logGamma(n));
}

} // namespace qor
