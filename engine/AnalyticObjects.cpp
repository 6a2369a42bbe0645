// Build steps of the analytic objects: 64 eigenvalues from closed formulas,
// each split into four sub-partials by ShapeBuilder::degree.
#include "ShapeBuilder.h"

#include "MathConstants.h"
#include "ObjectCatalogue.h"

#include <algorithm>
#include <cmath>

namespace qor
{

// n-sphere of dimension n (1 + 9g); eigenvalue l(l + n - 1) of multiplicity
// sphereMult(l, n). The strike sits at angle theta from the left pickup, the
// right pickup 0.25 further.
double ShapeBuilder::buildSphere(double g, double p)
{
    const double n = SHAPES[Shape::sphere].geoValue(g);
    const double theta = 0.06 + p * (PI - 0.12);
    gegenbauerNorm(n, std::cos(theta), RG);
    gegenbauerNorm(n, std::cos(std::min(PI - 0.02, theta + 0.25)), RG2);
    for (int l = 1; l <= L; ++l)
    {
        const double m = sphereMult(l, n);
        const double lambda = l * (l + n - 1.0);
        degree(l - 1, std::sqrt(lambda), lambda, m, m, m, m * RG[l], m, m * RG2[l]);
    }
    return std::sqrt(2.0);
}

// Solid n-ball of dimension D (1 + 7g): for angular degree l the radial modes
// are r^e J_nu(z r) with nu = l + D/2 - 1, e = 1 - D/2 and z a zero of J_nu.
// The pickups sit at fixed radii and angles from the strike direction.
double ShapeBuilder::buildBall(double g, double p)
{
    const double D = SHAPES[Shape::ball].geoValue(g);
    const double rs = 0.05 + 0.9 * p;
    const double rL = 0.62, rR = 0.74;
    const double e = 1.0 - D / 2.0;
    const double ns = std::max(0.02, D - 1.0);
    gegenbauerNorm(ns, std::cos(0.9), RG);
    gegenbauerNorm(ns, std::cos(1.4), RG2);

    const double ers = std::pow(rs, e), erL = std::pow(rL, e), erR = std::pow(rR, e);
    int d = 0;
    for (int l = 0; l <= 15; ++l)
    {
        const double nu = l + D / 2.0 - 1.0;
        qor::besselTable(besselTable, nu);
        double m = l == 0 ? 1.0 : (l == 1 ? D : sphereMult(l, D - 1.0));
        if (!std::isfinite(m))
            m = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            const double z = besselTable.zeros[k];
            const double nrm = std::sqrt(2.0) / std::fabs(besselTable.dz[k]);
            const double fs = ers * besselAt(besselTable, z * rs) * nrm;
            const double fl = erL * besselAt(besselTable, z * rL) * nrm;
            const double fr = erR * besselAt(besselTable, z * rR) * nrm;
            degree(d, z, z * z, m, m * fs * fs, m * fl * fl, m * RG[l] * fs * fl, m * fr * fr,
                   m * RG2[l] * fs * fr);
            ++d;
        }
    }
    return PI;
}

// Flat torus [0, 2pi] x [0, 2pi / aspect] (aspect 1 + 2g): eigenvalue
// m^2 + (n a)^2, a 4-fold family when both wave numbers are non-zero, else 2-fold.
double ShapeBuilder::buildTorus(double g, double p)
{
    const double a = SHAPES[Shape::torus].geoValue(g);
    const double es = p * PI;
    for (int d = 0; d < L; ++d)
    {
        const int m = TPAIRS[d].a, n = TPAIRS[d].b;
        const double mu = (m > 0 && n > 0) ? 4.0 : 2.0;
        const double lambda = m * m + n * n * a * a;
        degree(d, std::sqrt(lambda), lambda, mu, mu, mu, mu * std::cos(1.1 * m) * std::cos(n * (es - 0.7)),
               mu, mu * std::cos(1.9 * m) * std::cos(n * (es - 2.1)));
    }
    return 1.0;
}

// Klein bottle: the torus with one pair of edges glued with a flip. Of the
// n = 0 family only even m survive; otherwise odd m pairs with sines, even m
// with cosines across the seam.
double ShapeBuilder::buildKlein(double g, double p)
{
    const double a = SHAPES[Shape::klein].geoValue(g);
    const double es = p * PI;
    for (int d = 0; d < L; ++d)
    {
        const int m = TPAIRS[d].a, n = TPAIRS[d].b;
        const double lambda = m * m + n * n * a * a;
        const bool odd = m % 2 == 1;
        double mu, w, fp, fl, fr;
        if (n == 0)
        {
            mu = odd ? 0.0 : 2.0;
            w = 4.0;
            fp = fl = fr = 1.0;
        }
        else
        {
            mu = m == 0 ? 1.0 : 2.0;
            w = m == 0 ? 4.0 : 8.0;
            fp = odd ? std::sin(n * es) : std::cos(n * es);
            fl = odd ? std::sin(0.7 * n) : std::cos(0.7 * n);
            fr = odd ? std::sin(2.1 * n) : std::cos(2.1 * n);
        }
        degree(d, std::sqrt(lambda), lambda, mu, w * fp * fp, w * fl * fl, w * fp * fl * std::cos(1.1 * m),
               w * fr * fr, w * fp * fr * std::cos(1.9 * m));
    }
    return 1.0;
}

// Moebius strip of length a (2 + 10g), held along its edge: eigenvalue n^2 + m^2 / a^2
// with m + n odd. The damping sees 2 lambda while the frequency is sqrt(lambda).
double ShapeBuilder::buildMobius(double g, double p)
{
    const double a = SHAPES[Shape::mobius].geoValue(g);
    const double ys = PI * (0.08 + 0.42 * p);
    for (int d = 0; d < L; ++d)
    {
        const int m = MPAIRS[d].a, n = MPAIRS[d].b;
        const double lambda = n * n + m * m / (a * a);
        const double mu = m > 0 ? 2.0 : 1.0;
        const double fp = std::sin(n * ys);
        const double fl = std::sin(0.3 * n * PI);
        const double fr = std::sin(0.62 * n * PI);
        degree(d, std::sqrt(lambda), 2.0 * lambda, mu, mu * fp * fp, mu * fl * fl,
               mu * fp * fl * std::cos(0.9 * m), mu * fr * fr, mu * fp * fr * std::cos(2.3 * m));
    }
    return 1.0;
}

} // namespace qor
