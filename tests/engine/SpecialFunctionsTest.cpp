/*
 * Compares the special functions with the standard library: logGamma, normalised Gegenbauer
 * values, sphere multiplicities and BesselTable. BesselTable samples J_ν on a 0.01 grid from x0 to
 * 44 and interpolates linearly between points. Below x0 it falls back to the series, beyond the
 * end it returns the last entry, and it records zeros with the derivative there. besselTable
 * refills one table per order, reusing its storage.
 */
#include "SpecialFunctions.h"
#include "BesselTable.h"
#include "MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qor;

namespace
{
}

TEST(SpecialFunctions, LogGammaMatchesTheLibrary)
{
    for (double x : {-7.3, -2.5, -0.5, 0.02, 0.3, 0.5, 1.0, 1.5, 2.0, 3.7, 10.0, 25.5, 80.0})
        EXPECT_NEAR(logGamma(x), std::lgamma(x), 1e-12 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
}

TEST(SpecialFunctions, GegenbauerIsChebyshevOnTheCircleAndLegendreOnTheSphere)
{
    double R[GEGENBAUER_COUNT];
    for (double theta : {0.0, 0.3, 1.2, 2.5, PI - 0.02})
    {
        // R is filled for x = cos θ at every l below GEGENBAUER_COUNT.
        gegenbauerNorm(1.0, std::cos(theta), R);
        for (int l = 0; l < GEGENBAUER_COUNT; ++l)
            EXPECT_NEAR(R[l], std::cos(l * theta), 1e-11) << "n = 1, l = " << l << ", theta = " << theta;
        gegenbauerNorm(2.0, std::cos(theta), R);
        for (int l = 0; l < GEGENBAUER_COUNT; ++l)
            EXPECT_NEAR(R[l], std::legendre(l, std::cos(theta)), 1e-11) << "n = 2, l = " << l;
    }
    // Normalised: 1 at x = 1 in any dimension.
    gegenbauerNorm(6.3, 1.0, R);
    for (int l = 0; l < GEGENBAUER_COUNT; ++l)
        EXPECT_NEAR(R[l], 1.0, 1e-12);
}

TEST(SpecialFunctions, SphereMultiplicities)
{
    for (int l = 0; l <= 64; ++l)
    {
        EXPECT_NEAR(sphereMult(l, 2.0), 2.0 * l + 1.0, 1e-9 * (2 * l + 1)) << l;
        EXPECT_NEAR(sphereMult(l, 3.0), (l + 1.0) * (l + 1.0), 1e-9 * (l + 1) * (l + 1)) << l;
        EXPECT_NEAR(sphereMult(l, 1.0), l == 0 ? 1.0 : 2.0, 1e-9) << l;
    }
}

TEST(BesselTable, SeriesMatchesTheLibrary)
{
    for (double nu : {0.0, 0.5, 1.0, 2.7, 9.0, 19.0})
        for (double x : {0.01, 0.5, 3.0, 8.0}) // the table uses the series up to x = 8
            EXPECT_NEAR(besselSeries(nu, x), std::cyl_bessel_j(nu, x), 1e-12) << nu << " " << x;
    EXPECT_EQ(besselSeries(0.0, 0.0), 1.0);
    // At x = 0 the series gives 1 for order 0 and 0 for a positive order.
    EXPECT_EQ(besselSeries(1.5, 0.0), 0.0);
}

TEST(BesselTable, TableAndZerosMatchTheLibrary)
{
    BesselTable t;
    for (double nu : {0.0, 0.5, 2.3, 7.0, 18.0})
    {
        besselTable(t, nu);
        EXPECT_EQ(t.nu, nu);
        // ν = 2.3 starts at 1.15 and ν = 18 at 8, and the grid then runs in steps of 0.01 up to at
        // most 44.
        EXPECT_EQ(t.x0, std::clamp(nu / 2.0, 0.5, 8.0));
        ASSERT_EQ(t.y.size(), static_cast<std::size_t>(std::floor((44.0 - t.x0) / 0.01)) + 1);
        for (std::size_t i = 0; i < t.y.size(); i += 97)
            EXPECT_NEAR(t.y[i], std::cyl_bessel_j(nu, t.x0 + 0.01 * i), 1e-7) << nu << " at " << i;
        // Between the grid points: linear interpolation, error below h^2 / 8.
        for (double x : {t.x0 + 0.005, 11.1234, 30.0101, 43.9})
            EXPECT_NEAR(besselAt(t, x), std::cyl_bessel_j(nu, x), 2e-5) << nu << " at " << x;
        // Below the table the series; beyond it the last entry.
        EXPECT_NEAR(besselAt(t, 0.25), std::cyl_bessel_j(nu, 0.25), 1e-12);
        EXPECT_EQ(besselAt(t, 1e9), t.y.back());
        EXPECT_EQ(besselAt(t, std::nan("")), t.y.back());

        ASSERT_GE(t.zeroCount, 6) << nu;
        for (int k = 0; k < t.zeroCount; ++k)
        {
            // Linear interpolation of the crossing: error below h^2 / (8 z).
            EXPECT_NEAR(std::cyl_bessel_j(nu, t.zeros[k]), 0.0, 1e-5 / t.zeros[k]) << nu << " zero " << k;
            // dz is the derivative at the grid point that ends the crossing step:
            // J'_nu(x) = (nu / x) J_nu(x) - J_(nu+1)(x).
            const double x = t.x0 + 0.01 * std::ceil((t.zeros[k] - t.x0) / 0.01);
            EXPECT_NEAR(t.dz[k], nu / x * std::cyl_bessel_j(nu, x) - std::cyl_bessel_j(nu + 1.0, x), 1e-6)
                << nu << " zero " << k;
        }
    }
}

TEST(BesselTable, KnownZeros)
{
    BesselTable t;
    besselTable(t, 0.0);
    EXPECT_NEAR(t.zeros[0], 2.404825558, 1e-5);

    besselTable(t, 0.5); // J_1/2 ~ sin x / sqrt x
    // About 14 zeros of each of these orders lie below 44, yet zeroCount is 8, so no more than
    // eight are recorded. ν = −0.5 is clamped to x0 = 0.5.
    ASSERT_EQ(t.zeroCount, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(t.zeros[k], (k + 1) * PI, 1e-5) << k;

    besselTable(t, -0.5); // J_-1/2 ~ cos x / sqrt x
    ASSERT_EQ(t.zeroCount, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(t.zeros[k], (k + 0.5) * PI, 1e-5) << k;
    for (double x : {0.3, 1.0, 5.55, 40.0})
        EXPECT_NEAR(besselAt(t, x), std::sqrt(2.0 / (PI * x)) * std::cos(x), 2e-5) << x;
}

TEST(BesselTable, KeepsItsStorageFromOrderToOrder)
{
    BesselTable t;
    // Order 0 needs the most entries, so later orders fit in the same capacity and the vector is
    // refilled without reallocating.
    besselTable(t, 0.0); // the longest table: x0 = 0.5
    const double* storage = t.y.data();
    const std::size_t capacity = t.y.capacity();
    besselTable(t, 18.0);
    besselTable(t, 3.0);
    EXPECT_EQ(t.y.data(), storage);
    EXPECT_EQ(t.y.capacity(), capacity);
}
