// Build steps of the numerically solved objects, read from the stored sets.
#include "ShapeBuilder.h"

#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace qor
{

double strikeAt(const ModeSet& set, int j, double p)
{
    const double u = p * 8.0;
    // Compared as doubles before the conversion: p outside 0..1 (or NaN)
    // still selects one of the 8 intervals.
    const double i0 = u > 0.0 ? std::min(7.0, std::floor(u)) : 0.0;
    const double f = u - i0;
    const double* s = set.strikeShape.data() + NS * j + static_cast<int>(i0);
    return s[0] * (1.0 - f) + s[1] * f;
}

void ShapeBuilder::numeric(const ModeSet& set, double p, double scale, double shift)
{
    const int n = std::min(set.size(), M);
    for (int j = 0; j < n; ++j)
    {
        const double lambda = set.eigenvalues[j];
        W.nat[j] = std::sqrt(std::max(1e-6, lambda - shift));
        W.lam[j] = scale * lambda;
        W.ok[j] = 1;
        W.gl[j] = set.leftPickup[j];
        W.gr[j] = set.rightPickup[j];
        W.gi[j] = strikeAt(set, j, p);
    }
}

// Koch-snowflake drum, iteration round(3g).
double ShapeBuilder::buildKoch(double g, double p)
{
    numeric(koch[kochIteration(g)], p, 0.06, 0.0);
    return std::sqrt(39.57);
}

// Bolza surface; the knob moves from the plain wave equation (0) to the
// curvature-corrected one (1) by shifting the eigenvalues down by g / 4.
double ShapeBuilder::buildBolza(double g, double p)
{
    numeric(bolza, p, 1.0, 0.25 * g);
    return std::sqrt(3.84);
}

// Fractal string of dimension 0.5 + 0.5g: frequencies, strike and pickup
// values interpolated between the two neighbouring stored sets. Slots beyond
// the sets' modes stay empty.
double ShapeBuilder::buildCantor(double g, double p)
{
    const double u = 10.0 * g;
    const double i0 = std::min(9.0, std::floor(u));
    const double f = u - i0;
    const ModeSet& A = cantor[static_cast<int>(i0)];
    const ModeSet& B = cantor[static_cast<int>(i0) + 1];
    const int n = std::min({A.size(), B.size(), M});
    for (int j = 0; j < n; ++j)
    {
        W.nat[j] = std::sqrt(A.eigenvalues[j]) * (1.0 - f) + std::sqrt(B.eigenvalues[j]) * f;
        W.lam[j] = 0.1 * W.nat[j] * W.nat[j];
        W.ok[j] = 1;
        W.gi[j] = strikeAt(A, j, p) * (1.0 - f) + strikeAt(B, j, p) * f;
        W.gl[j] = A.leftPickup[j] * (1.0 - f) + B.leftPickup[j] * f;
        W.gr[j] = A.rightPickup[j] * (1.0 - f) + B.rightPickup[j] * f;
    }
    return PI;
}

} // namespace qor
