/*
 * Appends n modes to the set's four arrays; the strike array takes NS values per mode, so each
 * array stays indexed by mode.
 */
#include "ModeSet.h"

#include "ModeTable.h"

namespace qor
{

void fillModeSet(ModeSet& set, const double* eigenvalues, const double* strike, const double* left,
                 const double* right, int n)
{
    // A non-positive n leaves the set unchanged.
    if (n <= 0)
        return;
    set.eigenvalues.insert(set.eigenvalues.end(), eigenvalues, eigenvalues + n);
    set.strikeShape.insert(set.strikeShape.end(), strike, strike + NS * n);
    set.leftPickup.insert(set.leftPickup.end(), left, left + n);
    set.rightPickup.insert(set.rightPickup.end(), right, right + n);
}

} // namespace qor
