#pragma once

#include <vector>

namespace qor
{

// Stored eigen-data of one object variant, filled once and then read-only.
struct ModeSet
{
    std::vector<double> eigenvalues; // n values, ascending
    std::vector<double> strikeShape; // 9n: mode j sampled at 9 strike positions, row at 9j .. 9j + 8
    std::vector<double> leftPickup;  // n: value at the fixed left pickup point
    std::vector<double> rightPickup; // n: value at the fixed right pickup point

    int size() const { return static_cast<int>(eigenvalues.size()); }
};

// Appends n modes (n eigenvalues, 9n strike values, n left and n right values) to `set`.
void fillModeSet(ModeSet& set, const double* eigenvalues, const double* strike, const double* left,
                 const double* right, int n);

} // namespace qor
