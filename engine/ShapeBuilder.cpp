/*
 * Builds ShapeBuilder's fixed data once. Per-slot random tables come from a generator with a fixed
 * seed, so every construction gives the same tables. The lowest wave-number pairs are chosen for
 * the torus and Klein bottle and, separately, for the Moebius strip. The stored eigen-data sets
 * are copied in and normalised by prep, which fixes each mode's sign and can merge near-degenerate
 * eigenvalues.
 */
#include "ShapeBuilder.h"

#include "Mulberry.h"
#include "StoredModeSets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qor
{

namespace
{
struct KeyedPair
{
    double key;
    int order; // candidate order, which decides between equal keys
    IndexPair pair;
};

// Sorts by key, equal keys in candidate order (a stable sort, written without
// the temporary buffer of std::stable_sort), and keeps the first L.
void keepLowest(std::vector<KeyedPair>& candidates, IndexPair* out)
{
    // The order tie-break makes the comparison a strict total order, because each order value is
    // unique, so the result does not depend on std::sort being unstable. At least L candidates are
    // needed.
    std::sort(candidates.begin(), candidates.end(),
              [](const KeyedPair& x, const KeyedPair& y)
              { return x.key < y.key || (x.key == y.key && x.order < y.order); });
    for (int i = 0; i < L; ++i)
        out[i] = candidates[static_cast<std::size_t>(i)].pair;
}

void fillFromStored(ModeSet& set, const StoredModeSetData& data)
{
    fillModeSet(set, data.eigenvalues, data.strike, data.left, data.right, data.modes);
}
} // namespace

ShapeBuilder::ShapeBuilder()
{
    Mulberry draw(20261110u);
    for (int i = 0; i < M; ++i)
    {
        // Six draws per slot in this fixed order: changing the order or the count changes every
        // table that follows.
        const double u1 = draw(), u2 = draw(), u3 = draw(), u4 = draw(), u5 = draw(), u6 = draw();
        ra[i] = (0.35 + 0.65 * u1) * (u2 < 0.5 ? -1.0 : 1.0);
        rc[i] = 2.0 * u3 - 1.0;
        rc2[i] = 2.0 * u4 - 1.0;
        det[i] = 2.0 * u5 - 1.0;
        gdet[i] = 2.0 * u6 - 1.0;
    }
    ra[0] = std::fabs(ra[0]);

    std::vector<KeyedPair> candidates;
    candidates.reserve(275);
    for (int a = 0; a <= 12; ++a)
        for (int b = 0; b <= 12; ++b)
            if (a != 0 || b != 0)
                candidates.push_back(
                    {a * a + b * b + 0.001 * a, static_cast<int>(candidates.size()), {a, b}});
    keepLowest(candidates, TPAIRS);

    candidates.clear();
    for (int a = 0; a <= 60; ++a)
        for (int b = 1; b <= 9; ++b)
            if ((a + b) % 2 == 1)
                candidates.push_back({static_cast<double>(b * b) + static_cast<double>(a * a) / 36.0,
                                      static_cast<int>(candidates.size()),
                                      {a, b}});
    keepLowest(candidates, MPAIRS);

    for (int k = 0; k < NUM_KOCH_SETS; ++k)
        fillFromStored(koch[k], STORED_KOCH[k]);
    fillFromStored(bolza, STORED_BOLZA);
    for (int i = 0; i < NUM_CANTOR_SETS; ++i)
    {
        fillFromStored(cantor[i], STORED_CANTOR[i]);
        // Tolerance 0 only fixes signs in the Cantor sets. Bolza runs are merged where neighbours
        // lie within 0.4 %.
        prep(cantor[i], 0.0);
    }
    prep(bolza, 0.004);
}

void ShapeBuilder::prep(ModeSet& set, double tolerance)
{
    const int n = set.size();
    for (int j = 0; j < n; ++j)
    {
        double* row = set.strikeShape.data() + NS * j;
        // The strike row and both pickups flip together, so every strike-times-pickup product
        // keeps its sign.
        if (row[0] < 0.0)
        {
            for (int i = 0; i < NS; ++i)
                row[i] = -row[i];
            set.leftPickup[j] = -set.leftPickup[j];
            set.rightPickup[j] = -set.rightPickup[j];
        }
    }
    // The negated test also returns on a NaN tolerance.
    if (!(tolerance > 0.0))
        return;

    // Runs compare the stored values, so each run is found before it is merged.
    std::vector<double>& ev = set.eigenvalues;
    int j = 0;
    while (j < n)
    {
        int k = j;
        double e = ev[j];
        // Example with tolerance 0.004: 100, 100.3 and 100.6 differ by 0.3 each, which is below
        // 0.4, so the three become 100.3. The k - j < 3 bound stops a run at four values.
        while (k + 1 < n && ev[k + 1] - ev[k] < tolerance * ev[k] && k - j < 3)
        {
            ++k;
            e += ev[k];
        }
        const double mean = e / (k - j + 1);
        for (int i = j; i <= k; ++i)
            ev[i] = mean;
        j = k + 1;
    }
}

} // namespace qor
