#pragma once

namespace qor
{

// Number of values gegenbauerNorm writes: degrees 0..65.
constexpr int GEGENBAUER_COUNT = 66;

// Natural logarithm of |Gamma(x)| (Lanczos, g = 7, nine coefficients; reflection below 0.5).
double logGamma(double x);

// Zonal harmonics of the n-sphere at x = cos(angle), normalised to 1 at x = 1:
// out[l] = C_l^a(x) / C_l^a(1) with a = (n - 1) / 2, for l = 0..65.
// At n = 1 these are cos(l * angle), at n = 2 the Legendre polynomials.
void gegenbauerNorm(double n, double x, double* out);

// Multiplicity of degree l on the n-sphere, continued to real n.
double sphereMult(int l, double n);

} // namespace qor
