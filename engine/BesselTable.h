#pragma once

#include <vector>

namespace qor
{

// Bessel function J of real order `nu`, tabulated at x0 + 0.01 i by RK4 on
// Bessel's equation, with its first zeros above x0. Rebuilt for every order the
// n-ball needs; `y` keeps its storage from order to order.
struct BesselTable
{
    static constexpr int MAX_ZEROS = 8;

    double x0 = 0.5;           // first abscissa
    double nu = 0.0;           // order
    double zeros[MAX_ZEROS]{}; // first zeros found above x0, ascending
    double dz[MAX_ZEROS]{};    // derivative J' at each zero
    int zeroCount = 0;         // 0..8
    std::vector<double> y;     // J at x0 + 0.01 i
};

// Power series of J_nu(x); for x <= 0 it gives 1 at nu = 0 and 0 otherwise.
double besselSeries(double nu, double x);

// Rebuilds `table` for order `nu` (allocates only when y must grow).
void besselTable(BesselTable& table, double nu);

// J_nu(x) from the table: the series below x0, linear interpolation inside,
// the last entry beyond.
double besselAt(const BesselTable& table, double x);

} // namespace qor
