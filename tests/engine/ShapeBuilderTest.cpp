/*
 * Checks ShapeBuilder and its inputs: the Mulberry generator's first draws and the random tables.
 * It also covers the exact order of the torus and Mobius index pairs, fillModeSet appending,
 * prep's sign flip and merging of close eigenvalues, and the stored Koch, Cantor and Bolza sets as
 * built. One ShapeBuilder, made on first use by builder(), is shared by every test, and the tests
 * only read it.
 */
#include "ShapeBuilder.h"
#include "Mulberry.h"
#include "StoredModeSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace qor;

namespace
{
// The function-local static builds the ShapeBuilder once, on the first call, so every test sees
// the same instance whatever order they run in.
const ShapeBuilder& builder()
{
    static const auto b = std::make_unique<ShapeBuilder>();
    return *b;
}

// Copies the first L entries into std::pair so gtest can compare whole lists and print both on a
// mismatch; p must hold at least L entries.
std::vector<std::pair<int, int>> pairsOf(const IndexPair* p)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < L; ++i)
        v.emplace_back(p[i].a, p[i].b);
    return v;
}
} // namespace

// Exact equality pins each draw to the last bit for this seed.
TEST(Mulberry, FirstDrawsOfTheSeed)
{
    Mulberry draw(20261110u);
    EXPECT_EQ(draw(), 0.47585524804890156);
    EXPECT_EQ(draw(), 0.4372278384398669);
}

// Magnitudes of ra lie in 0.35..1, and the other four tables lie in −1..1 with 1 excluded; ra[1]
// keeps a negative sign.
TEST(ShapeBuilder, RandomTables)
{
    const auto& b = builder();
    EXPECT_EQ(b.ra[0], 0.6593059112317861); // drawn negative, then made positive
    EXPECT_EQ(b.ra[1], -0.4540265484480187);
    EXPECT_EQ(b.rc[0], 0.5473937075585127);
    EXPECT_EQ(b.rc2[0], -0.41251746797934175);
    EXPECT_EQ(b.det[0], -0.30569251254200935);
    EXPECT_EQ(b.gdet[0], -0.8291693120263517);
    for (int i = 0; i < M; ++i)
    {
        EXPECT_GE(std::fabs(b.ra[i]), 0.35);
        EXPECT_LE(std::fabs(b.ra[i]), 1.0);
        for (double v : {b.rc[i], b.rc2[i], b.det[i], b.gdet[i]})
        {
            EXPECT_GE(v, -1.0);
            EXPECT_LT(v, 1.0);
        }
    }
}

TEST(ShapeBuilder, TorusPairs)
{
    const std::vector<std::pair<int, int>> expected = {
        {0, 1}, {1, 0}, {1, 1}, {0, 2}, {2, 0}, {1, 2}, {2, 1}, {2, 2}, {0, 3}, {3, 0}, {1, 3},
        {3, 1}, {2, 3}, {3, 2}, {0, 4}, {4, 0}, {1, 4}, {4, 1}, {3, 3}, {2, 4}, {4, 2}, {0, 5},
        {3, 4}, {4, 3}, {5, 0}, {1, 5}, {5, 1}, {2, 5}, {5, 2}, {4, 4}, {3, 5}, {5, 3}, {0, 6},
        {6, 0}, {1, 6}, {6, 1}, {2, 6}, {6, 2}, {4, 5}, {5, 4}, {3, 6}, {6, 3}, {0, 7}, {7, 0},
        {1, 7}, {5, 5}, {7, 1}, {4, 6}, {6, 4}, {2, 7}, {7, 2}, {3, 7}, {7, 3}, {5, 6}, {6, 5},
        {0, 8}, {8, 0}, {1, 8}, {4, 7}, {7, 4}, {8, 1}, {2, 8}, {8, 2}, {6, 6}};
    // The list fixes the order of all L torus pairs, and (0,0) is absent from it.
    EXPECT_EQ(pairsOf(builder().TPAIRS), expected);
}

TEST(ShapeBuilder, MobiusPairsKeepCandidateOrderOnEqualKeys)
{
    const std::vector<std::pair<int, int>> expected = {
        {0, 1},  {2, 1},  {4, 1},  {6, 1},  {8, 1},  {10, 1}, {1, 2},  {3, 2},  {5, 2},  {12, 1}, {7, 2},
        {9, 2},  {14, 1}, {11, 2}, {16, 1}, {13, 2}, {0, 3},  {2, 3},  {4, 3},  {6, 3},  {18, 1}, {15, 2},
        {8, 3},  {10, 3}, {17, 2}, {20, 1}, {12, 3}, {19, 2}, {14, 3}, {22, 1}, {1, 4},  {16, 3}, {3, 4},
        {21, 2}, {5, 4},  {24, 1}, {7, 4},  {18, 3}, {9, 4},  {23, 2}, {11, 4}, {26, 1}, {20, 3}, {13, 4},
        {25, 2}, {15, 4}, {22, 3}, {28, 1}, {17, 4}, {27, 2}, {0, 5},  {24, 3}, {2, 5},  {4, 5},  {6, 5},
        {30, 1}, {19, 4}, {8, 5},  {29, 2}, {10, 5}, {26, 3}, {21, 4}, {12, 5}, {32, 1}};
    const auto pairs = pairsOf(builder().MPAIRS);
    EXPECT_EQ(pairs, expected);

    // The six pairs of equal keys, each directly in candidate order.
    auto at = [&](std::pair<int, int> p) { return std::find(pairs.begin(), pairs.end(), p) - pairs.begin(); };
    const std::pair<std::pair<int, int>, std::pair<int, int>> ties[] = {
        {{6, 3}, {18, 1}}, {{14, 3}, {22, 1}}, {{3, 4}, {21, 2}},
        {{0, 5}, {24, 3}}, {{6, 5}, {30, 1}},  {{10, 5}, {26, 3}}};
    for (const auto& [first, second] : ties)
        EXPECT_EQ(at(second), at(first) + 1) << first.first << "," << first.second;
}

TEST(ModeSet, FillAppends)
{
    const double ev[] = {1, 2};
    const double s[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const double l[] = {-1, -2}, r[] = {3, 4};
    ModeSet set;
    // Each call appends, so the second call, with count 1, copies the first mode again. That gives
    // three eigenvalues and 2 × 9 + 9 = 27 strike values, with the copied mode's first value 1 at
    // index 18 and its last, 9, at index 26.
    fillModeSet(set, ev, s, l, r, 2);
    fillModeSet(set, ev, s, l, r, 1);
    EXPECT_EQ(set.eigenvalues, (std::vector<double>{1, 2, 1}));
    ASSERT_EQ(set.strikeShape.size(), 27u);
    EXPECT_EQ(set.strikeShape[18], 1.0);
    EXPECT_EQ(set.strikeShape[26], 9.0);
    EXPECT_EQ(set.leftPickup, (std::vector<double>{-1, -2, -1}));
    EXPECT_EQ(set.rightPickup, (std::vector<double>{3, 4, 3}));
}

TEST(ShapeBuilder, PrepFlipsSignsAndMergesRunsOfAtMostFour)
{
    // Six close values (gaps well under 1 %), then one far away.
    const double ev[] = {10.0, 10.01, 10.02, 10.03, 10.04, 10.05, 20.0};
    std::vector<double> s(7 * 9);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 9; ++i)
            s[j * 9 + i] = (j % 2 == 0 ? -1.0 : 1.0) * (i + 1);
    const double l[] = {1, 2, 3, 4, 5, 6, 7}, r[] = {-1, -2, -3, -4, -5, -6, -7};
    ModeSet set;
    fillModeSet(set, ev, s.data(), l, r, 7);
    // prep flips every mode whose first strike value is negative, together with its pickups, so
    // even j ends with strike values 1..9 and pickups −(j+1), j+1. It also merges neighbours
    // closer than the relative tolerance (0.1 % here, under 1 %) into runs of at most four, each
    // replaced by its mean. So 10.0 to 10.03 become 10.015, 10.04 and 10.05 become 10.045, and 20
    // stays.
    ShapeBuilder::prep(set, 0.01);

    for (int j = 0; j < 7; ++j)
    {
        const double sign = j % 2 == 0 ? -1.0 : 1.0;
        EXPECT_EQ(set.strikeShape[j * 9], 1.0);
        EXPECT_EQ(set.strikeShape[j * 9 + 8], 9.0);
        EXPECT_EQ(set.leftPickup[j], sign * (j + 1));
        EXPECT_EQ(set.rightPickup[j], -sign * (j + 1));
    }
    const double run1 = (10.0 + 10.01 + 10.02 + 10.03) / 4;
    const double run2 = (10.04 + 10.05) / 2; // the fifth close value starts a new run
    EXPECT_EQ(set.eigenvalues, (std::vector<double>{run1, run1, run1, run1, run2, run2, 20.0}));

    // Tolerance 0 flips signs but merges nothing.
    ModeSet plain;
    fillModeSet(plain, ev, s.data(), l, r, 7);
    ShapeBuilder::prep(plain, 0.0);
    EXPECT_EQ(plain.eigenvalues, std::vector<double>(ev, ev + 7));
    // Merging changes only eigenvalues, so the strike shapes match those of the merged set.
    EXPECT_EQ(plain.strikeShape, set.strikeShape);
}

TEST(ShapeBuilder, StoredSetsAreFilledAndPrepared)
{
    const auto& b = builder();
    for (int k = 0; k < NUM_KOCH_SETS; ++k)
    {
        // Koch sets are copied as stored, negative strike values included.
        const auto& d = STORED_KOCH[k];
        ASSERT_EQ(b.koch[k].size(), d.modes);
        EXPECT_EQ(b.koch[k].eigenvalues, std::vector<double>(d.eigenvalues, d.eigenvalues + d.modes));
        EXPECT_EQ(b.koch[k].strikeShape, std::vector<double>(d.strike, d.strike + NS * d.modes));
        EXPECT_EQ(b.koch[k].leftPickup, std::vector<double>(d.left, d.left + d.modes));
    }
    for (int i = 0; i < NUM_CANTOR_SETS; ++i)
    {
        const auto& d = STORED_CANTOR[i];
        const auto& set = b.cantor[i];
        // Cantor sets keep their stored eigenvalues, so nothing is merged. Each mode is multiplied
        // by the sign of its first stored strike value, which makes that value positive and flips
        // the pickups with it.
        ASSERT_EQ(set.size(), d.modes);
        EXPECT_EQ(set.eigenvalues, std::vector<double>(d.eigenvalues, d.eigenvalues + d.modes));
        for (int j = 0; j < d.modes; ++j)
        {
            const double sign = d.strike[NS * j] < 0.0 ? -1.0 : 1.0;
            EXPECT_GT(set.strikeShape[NS * j], 0.0);
            for (int i2 = 0; i2 < NS; ++i2)
                EXPECT_EQ(set.strikeShape[NS * j + i2], sign * d.strike[NS * j + i2]);
            EXPECT_EQ(set.leftPickup[j], sign * d.left[j]);
            EXPECT_EQ(set.rightPickup[j], sign * d.right[j]);
        }
    }
}

TEST(ShapeBuilder, HyperbolicRunsFollowTheStoredData)
{
    // Runs of the prepared set (maximal stretches of one value) checked against
    // the raw stored eigenvalues: each run is a mean of at most four values
    // whose stored gaps are under 0.4 %; a run ends at a wider gap or at four.
    const auto& raw = STORED_BOLZA;
    const auto& ev = builder().bolza.eigenvalues;
    ASSERT_EQ(static_cast<int>(ev.size()), raw.modes);
    std::vector<int> lengths;
    for (int j = 0; j < raw.modes;)
    {
        // Two neighbouring runs may share a mean to the digit, so a stretch of
        // equal values ends where the stored gap opens or at four.
        int k = j;
        // The run grows while three things hold: the next prepared value is equal, k − j < 3 (so
        // at most four indices), and the stored gap is under 0.4 % of the lower value.
        while (k + 1 < raw.modes && ev[k + 1] == ev[j] && k - j < 3
               && raw.eigenvalues[k + 1] - raw.eigenvalues[k] < 0.004 * raw.eigenvalues[k])
            ++k;
        const int n = k - j + 1;
        EXPECT_LE(n, 4) << "run at " << j;
        double sum = 0.0;
        for (int i = j; i <= k; ++i)
            sum += raw.eigenvalues[i];
        EXPECT_DOUBLE_EQ(ev[j], sum / n) << "run at " << j;
        for (int i = j; i < k; ++i)
            EXPECT_LT(raw.eigenvalues[i + 1] - raw.eigenvalues[i], 0.004 * raw.eigenvalues[i]) << i;
        // Only a run shorter than four must end at a wide gap; a run of four may be followed by a
        // close value that starts the next run.
        if (k + 1 < raw.modes && n < 4)
        {
            EXPECT_GE(raw.eigenvalues[k + 1] - raw.eigenvalues[k], 0.004 * raw.eigenvalues[k]) << k;
        }
        lengths.push_back(n);
        j = k + 1;
    }

    // The surface's first 16 eigenvalues: 3.8388873 (x3), 5.3536013 (x4),
    // 8.2495548 (x2), 14.726216 (x4), 15.048916 (x3).
    ASSERT_GE(lengths.size(), 5u);
    // Lengths 3, 4, 2, 4 and 3 cover the first 16 modes, and each run's mean is then compared with
    // the listed values to 0.1 %.
    EXPECT_EQ(std::vector<int>(lengths.begin(), lengths.begin() + 5), (std::vector<int>{3, 4, 2, 4, 3}));
    const double published[] = {3.8388873, 5.3536013, 8.2495548, 14.726216, 15.048916};
    for (int r = 0, j = 0; r < 5; j += lengths[r], ++r)
        EXPECT_NEAR(ev[j] / published[r], 1.0, 1e-3) << "run " << r;

    for (int m = 0; m < raw.modes; ++m)
        EXPECT_GT(builder().bolza.strikeShape[NS * m], 0.0);
}
