/*
 * Checks that one shared ShapeBuilder turns ModeTableInputs into a ModeTable of M slots: a ratio,
 * a strike gain and left and right pickup gains per slot, plus pitch and strange. The inputs
 * helper fills every field from a shape index, geometry, strike position, tune flag, imperfection,
 * strike width and one MATERIALS row, and buildTable runs build on the shared builder. Many tests
 * then read the builder's working values (W.ok, W.nat, W.lam, W.gi, W.gl, W.gr) and its stored
 * sets (koch, bolza, cantor). Those reads describe the most recent build, so each must come after
 * the build it checks, with no other build in between. sameTable compares two tables with no
 * tolerance.
 */
#include "MathConstants.h"
#include "ObjectCatalogue.h"
#include "ShapeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qor;

namespace
{

// The builder is a function-local static, created on first call and shared by every test. Anything
// read from it reflects whichever build ran last.
ShapeBuilder& builder()
{
    static const auto b = std::make_unique<ShapeBuilder>();
    return *b;
}

ModeTable buildTable(const ModeTableInputs& in)
{
    // The table comes back by value, but the builder's W stays as this build left it until the
    // next build call.
    ModeTable t;
    builder().build(in, t);
    return t;
}

// Brightness and grain are copied from MATERIALS[material], so material must be a valid row. The
// defaults are strike width 0.228, material 2 and imperfection 0.15.
ModeTableInputs inputs(int shape, double g, double p = 0.3, bool tune = true, double imperf = 0.15,
                       double rho = 0.228, int material = 2)
{
    ModeTableInputs in;
    in.shape = shape;
    in.geometry = g;
    in.strikePosition = p;
    in.tune = tune;
    in.imperfection = imperf;
    in.strikeWidth = rho;
    in.brightness = MATERIALS[material].bright;
    in.grain = MATERIALS[material].grain;
    return in;
}

std::string describe(const ModeTableInputs& in)
{
    std::ostringstream s;
    s << "shape " << in.shape << " g " << in.geometry << " p " << in.strikePosition << " tune " << in.tune
      << " imperf " << in.imperfection << " rho " << in.strikeWidth << " bright " << in.brightness;
    return s.str();
}

// Every slot of all four arrays must match bit for bit, and then pitch and strange must match too.
// The check stops at the first slot that differs. Clamping tests rely on this exactness.
bool sameTable(const ModeTable& a, const ModeTable& b)
{
    for (int k = 0; k < M; ++k)
        if (a.ratio[k] != b.ratio[k] || a.strikeGain[k] != b.strikeGain[k] ||
            a.leftGain[k] != b.leftGain[k] || a.rightGain[k] != b.rightGain[k])
            return false;
    return a.pitch == b.pitch && a.strange == b.strange;
}

// Inputs covering all eight objects and the ends of geometry, strike position,
// strike width (hardness), imperfection and material.
std::vector<ModeTableInputs> coverage()
{
    // There are 8 shapes times 3 geometries times 4 rows, so 96 input sets. The rows reach both
    // ends of strike position (0 and 1), strike width (0.08 and 0.45) and imperfection (0 and 1),
    // with tune on and off and materials 0, 10, 11 and 12.
    std::vector<ModeTableInputs> v;
    for (int shape = 0; shape < 8; ++shape)
        for (double g : {0.0, 0.37, 1.0})
        {
            v.push_back(inputs(shape, g, 0.0, true, 0.0, 0.08, 11));
            v.push_back(inputs(shape, g, 1.0, false, 1.0, 0.45, 0));
            v.push_back(inputs(shape, g, 0.5, true, 0.15, 0.22, 12));
            v.push_back(inputs(shape, g, 0.73, false, 0.5, 0.25, 10));
        }
    return v;
}
} // namespace

TEST(ModeTableBuilder, EveryTableHasUnitStrikeEnergyAndFixedPickupEnergy)
{
    for (const auto& in : coverage())
    {
        auto& b = builder();
        ModeTable t;
        // Start from garbage: every field must be overwritten.
        std::fill(std::begin(t.ratio), std::end(t.ratio), -7.0f);
        std::fill(std::begin(t.strikeGain), std::end(t.strikeGain), -7.0f);
        std::fill(std::begin(t.leftGain), std::end(t.leftGain), -7.0f);
        std::fill(std::begin(t.rightGain), std::end(t.rightGain), -7.0f);
        b.build(in, t);
        SCOPED_TRACE(describe(in));

        // strike sums the squared strike gains and must come to 1. pickup weights each squared
        // strike gain by the mean of the squared left and right gains. It must stay at 0.0256
        // within a relative 1e-6 for every input.
        double strike = 0.0, pickup = 0.0;
        int used = 0;
        for (int k = 0; k < M; ++k)
        {
            const double s = t.strikeGain[k];
            strike += s * s;
            pickup += 0.5 * s * s *
                      (double(t.leftGain[k]) * t.leftGain[k] + double(t.rightGain[k]) * t.rightGain[k]);
            ASSERT_TRUE(std::isfinite(t.ratio[k]) && std::isfinite(t.strikeGain[k]) &&
                        std::isfinite(t.leftGain[k]) && std::isfinite(t.rightGain[k]))
                << "slot " << k;
            // Used slots need a positive ratio. Slots that W.ok marks unused must hold the neutral
            // values: ratio 1 and all three gains 0.
            if (b.W.ok[k] != 0)
            {
                ++used;
                EXPECT_GT(t.ratio[k], 0.0f) << "slot " << k;
            }
            else
            {
                EXPECT_EQ(t.ratio[k], 1.0f) << "slot " << k;
                EXPECT_EQ(t.strikeGain[k], 0.0f) << "slot " << k;
                EXPECT_EQ(t.leftGain[k], 0.0f) << "slot " << k;
                EXPECT_EQ(t.rightGain[k], 0.0f) << "slot " << k;
            }
        }
        EXPECT_GT(used, 0);
        EXPECT_NEAR(strike, 1.0, 1e-6);
        EXPECT_NEAR(pickup, 0.0256, 0.0256 * 1e-6);
        EXPECT_TRUE(std::isfinite(t.pitch));
        EXPECT_GE(t.strange, 0.0);
        EXPECT_LE(t.strange, 1.0);
    }
}

TEST(ModeTableBuilder, TuneOnPutsTheLowestPartialOnTheNote)
{
    // Imperfection 0 and a material without grain (Aether): exactly 1.
    for (int shape = 0; shape < 8; ++shape)
        for (double g : {0.0, 0.37, 1.0})
        {
            const auto in = inputs(shape, g, 0.3, true, 0.0, 0.228, 11);
            const auto t = buildTable(in);
            SCOPED_TRACE(describe(in));
            float lowest = 1e30f;
            for (int k = 0; k < M; ++k)
                if (builder().W.ok[k] != 0)
                    lowest = std::min(lowest, t.ratio[k]);
            // With both detunings at zero, tuning must land the lowest used ratio on exactly 1.0f,
            // and pitch must be exactly 1.
            EXPECT_EQ(lowest, 1.0f);
            EXPECT_EQ(t.pitch, 1.0);
        }
}

TEST(ModeTableBuilder, TuneOffFollowsTheGeometry)
{
    // pitch = lowest natural frequency / the object's free reference.
    EXPECT_DOUBLE_EQ(buildTable(inputs(0, 0.0, 0.3, false)).pitch, 1.0 / std::sqrt(2.0)); // circle: lowest 1
    EXPECT_DOUBLE_EQ(buildTable(inputs(0, 1.0 / 9.0, 0.3, false)).pitch, 1.0);            // 2-sphere: sqrt 2
    EXPECT_DOUBLE_EQ(buildTable(inputs(2, 0.8, 0.3, false)).pitch, 1.0);                  // torus: m = 1
    EXPECT_DOUBLE_EQ(buildTable(inputs(4, 0.0, 0.3, false)).pitch, 1.0);                  // Moebius: n = 1
    // Ball of dimension 1: J_-1/2 zeros at (k - 1/2) pi; dimension 3: J_1/2 at k pi.
    EXPECT_NEAR(buildTable(inputs(1, 0.0, 0.3, false)).pitch, 0.5, 1e-5);
    EXPECT_NEAR(buildTable(inputs(1, 2.0 / 7.0, 0.3, false)).pitch, 1.0, 1e-5);

    // Geometry 1 is Koch iteration 3 (see kochIteration(1.0) below). So pitch is the square root
    // of that set's first eigenvalue divided by sqrt(39.57).
    const auto t = buildTable(inputs(5, 1.0, 0.3, false, 0.0, 0.228, 11));
    const double lo = std::sqrt(builder().koch[3].eigenvalues[0]);
    EXPECT_DOUBLE_EQ(t.pitch, lo / std::sqrt(39.57));
}

TEST(ModeTableBuilder, RatiosCarryImperfectionAndGrainDetune)
{
    auto in = inputs(2, 0.3, 0.3, false, 0.7, 0.228, 8);
    const auto t = buildTable(in);
    const auto& b = builder();
    for (int k = 0; k < M; ++k)
    {
        // With tune off, each ratio is the natural frequency times an imperfection factor (0.7 ×
        // 0.02 per unit of det) times a grain factor. Material 8 has 20 cents of grain, per the
        // list further down. Each unit of gdet therefore scales the ratio by 1 + 20/1200 × 0.6931,
        // about 1.01155.
        const double expected =
            b.W.nat[k] / 1.0 * (1.0 + 0.7 * 0.02 * b.det[k]) * (1.0 + 20.0 / 1200.0 * 0.6931 * b.gdet[k]);
        EXPECT_FLOAT_EQ(t.ratio[k], static_cast<float>(expected)) << k;
    }
}

// Tune on: after the grain and imperfection detuning, the lowest struck slot
// sits exactly on the note and no struck slot lies below it.
TEST(ModeTableBuilder, TuneOnPutsTheLowestStruckSlotOnTheNote)
{
    for (int shape = 0; shape < 8; ++shape)
        for (int material : {0, 7, 8, 11}) // grain 12, 15, 20 and 0 cents
            for (double imperf : {0.0, 0.15, 1.0})
                for (double pos : {0.0, 0.37, 1.0})
                {
                    const auto in = inputs(shape, 0.4, pos, true, imperf, 0.228, material);
                    const auto t = buildTable(in);
                    // A lowest of 0 means none found yet. Slots with zero strike gain are skipped,
                    // so only struck slots can set the minimum.
                    float lowest = 0.0f;
                    for (int k = 0; k < M; ++k)
                        if (t.strikeGain[k] != 0.0f && (lowest == 0.0f || t.ratio[k] < lowest))
                            lowest = t.ratio[k];
                    EXPECT_EQ(lowest, 1.0f) << describe(in);
                }
}

TEST(ModeTableBuilder, NSphereOfDimensionOneSplitsEachDegreeInTwo)
{
    // Multiplicity 2 (to rounding): sub-partials 0 and 1 carry the strike, 2 and
    // 3 a negligible part, and all four slots are used. No damping or tilt here.
    const auto t = buildTable(inputs(0, 0.0, 0.4, true, 0.15, 0.0, 12));
    // Slot 4·d + j holds sub-partial j of degree d. All four slots of each degree must be marked
    // used, even the two that carry almost nothing.
    for (int d = 0; d < L; ++d)
    {
        for (int j = 0; j < K; ++j)
            EXPECT_EQ(builder().W.ok[4 * d + j], 1);
        const double carried = std::fabs(t.strikeGain[4 * d]) + std::fabs(t.strikeGain[4 * d + 1]);
        const double rest = std::fabs(t.strikeGain[4 * d + 2]) + std::fabs(t.strikeGain[4 * d + 3]);
        EXPECT_GT(carried, 0.01) << d;
        // The third and fourth sub-partials together must stay below a millionth of what the first
        // two carry.
        EXPECT_LT(rest, 1e-6 * carried) << d;
    }
}

TEST(ModeTableBuilder, KleinBottleDropsOddModesOfTheZeroFamily)
{
    const auto t = buildTable(inputs(3, 0.5));
    // TPAIRS[1] = (1, 0): multiplicity 0; TPAIRS[4] = (2, 0): multiplicity 2.
    for (int k = 4; k < 8; ++k)
    {
        // Slots 4 to 7 belong to a pair with multiplicity 0 (see the comment above). They must
        // keep the neutral values ratio 1 and all gains 0.
        EXPECT_EQ(t.ratio[k], 1.0f);
        EXPECT_EQ(t.strikeGain[k], 0.0f);
        EXPECT_EQ(t.leftGain[k], 0.0f);
        EXPECT_EQ(t.rightGain[k], 0.0f);
    }
    // Slot 16 starts the pair with multiplicity 2. It is used, struck and has natural frequency
    // exactly 2.
    EXPECT_EQ(builder().W.ok[16], 1);
    EXPECT_NE(t.strikeGain[16], 0.0f);
    EXPECT_EQ(builder().W.nat[16], 2.0);
    EXPECT_EQ(t.strange, 1.0);
}

TEST(ModeTableBuilder, KochIterationIsRoundedThirds)
{
    // The iteration is 3g rounded to the nearest whole number. g = 1/6 gives 0.5, which rounds up
    // to 1, while a hair less gives 0. g = 0.5 gives 1.5, which becomes 2. g = 5/6 gives 2.5,
    // which becomes 3, and g = 1 gives 3.
    EXPECT_EQ(kochIteration(0.0), 0);
    EXPECT_EQ(kochIteration(1.0 / 6.0), 1);
    EXPECT_EQ(kochIteration(1.0 / 6.0 - 1e-12), 0);
    EXPECT_EQ(kochIteration(0.5), 2);
    EXPECT_EQ(kochIteration(5.0 / 6.0), 3);
    EXPECT_EQ(kochIteration(1.0), 3);

    // Each iteration's table is read from koch[it]. W.nat[0] is the square root of its first
    // eigenvalue and W.lam is 0.06 times the eigenvalue. strange is it/4, so 0, 0.25, 0.5 or 0.75.
    for (double g : {0.0, 1.0 / 6.0, 0.5, 1.0})
    {
        const int it = kochIteration(g);
        const auto t = buildTable(inputs(5, g, 0.3, false));
        EXPECT_EQ(builder().W.nat[0], std::sqrt(builder().koch[it].eigenvalues[0])) << g;
        EXPECT_EQ(builder().W.lam[7], 0.06 * builder().koch[it].eigenvalues[7]) << g;
        EXPECT_EQ(t.strange, 0.25 * it) << g;
    }
    // Within one iteration the geometry changes nothing.
    EXPECT_TRUE(sameTable(buildTable(inputs(5, 0.2)), buildTable(inputs(5, 0.45))));
}

TEST(ModeTableBuilder, StoredSetsAreReadAsTheObjectsAsk)
{
    auto& b = builder();
    // Hyperbolic: eigenvalues shifted down by g / 4, damping from the unshifted value.
    buildTable(inputs(6, 0.8));
    // Geometry 0.8 shifts each Bolza eigenvalue down by 0.2. The result is floored at 1e-6 before
    // the square root, so nat is never below 0.001 and never NaN. Damping (lam) and the left
    // pickup take the stored values unchanged.
    for (int j : {0, 100, 255})
    {
        EXPECT_EQ(b.W.nat[j], std::sqrt(std::max(1e-6, b.bolza.eigenvalues[j] - 0.25 * 0.8)));
        EXPECT_EQ(b.W.lam[j], b.bolza.eigenvalues[j]);
        EXPECT_EQ(b.W.gl[j], b.bolza.leftPickup[j]);
    }

    // Fractal string at g = 1: set 10 alone; slots 128..255 empty.
    const auto t = buildTable(inputs(7, 1.0, 0.6));
    // At geometry 1 the first 128 slots are copied from cantor[10] alone. The slots from 128 up
    // are neutral, and strange is 0.
    for (int j = 0; j < 128; ++j)
    {
        EXPECT_EQ(b.W.nat[j], std::sqrt(b.cantor[10].eigenvalues[j]));
        EXPECT_EQ(b.W.gr[j], b.cantor[10].rightPickup[j]);
    }
    for (int k = 128; k < M; ++k)
    {
        EXPECT_EQ(t.ratio[k], 1.0f);
        EXPECT_EQ(t.strikeGain[k], 0.0f);
        EXPECT_EQ(t.leftGain[k], 0.0f);
        EXPECT_EQ(t.rightGain[k], 0.0f);
    }
    EXPECT_EQ(t.strange, 0.0);

    // Halfway between sets 3 and 4, strike point on a profile sample; no
    // damping or tilt, so W keeps the interpolated strike values.
    buildTable(inputs(7, 0.35, 0.25, true, 0.15, 0.0, 12));
    // Geometry 0.35 sits halfway between sets 3 and 4, so nat is the mean of their two square
    // roots. Strike position 0.25 lands on profile sample 2 of mode 5 (0.25 × 8). No interpolation
    // between samples is therefore needed.
    EXPECT_NEAR(b.W.nat[5],
                0.5 * (std::sqrt(b.cantor[3].eigenvalues[5]) + std::sqrt(b.cantor[4].eigenvalues[5])), 1e-12);
    EXPECT_NEAR(b.W.gi[5], 0.5 * (b.cantor[3].strikeShape[NS * 5 + 2] + b.cantor[4].strikeShape[NS * 5 + 2]),
                1e-12);
    // Default inputs at geometry 0.35 give strange 0.65. Together with 1 at geometry 0 and 0 at
    // geometry 1, this matches 1 − g at the points tested.
    EXPECT_DOUBLE_EQ(buildTable(inputs(7, 0.35)).strange, 0.65);
}

TEST(ModeTableBuilder, StrikeProfileIsInterpolated)
{
    // Each mode has NS profile samples, and position p is read at p × 8. Position 0.3 becomes 2.4,
    // which blends s[2] × 0.6 with s[3] × 0.4. Positions 0, 0.5 and 1 return s[0], s[4] and s[8]
    // exactly.
    const ModeSet& set = builder().koch[0];
    const double* s = set.strikeShape.data() + NS * 3;
    EXPECT_EQ(strikeAt(set, 3, 0.0), s[0]);
    EXPECT_EQ(strikeAt(set, 3, 1.0), s[8]);
    EXPECT_EQ(strikeAt(set, 3, 0.5), s[4]);
    EXPECT_DOUBLE_EQ(strikeAt(set, 3, 0.3), s[2] * 0.6 + s[3] * 0.4);
}

TEST(ModeTableBuilder, StrangenessFollowsTheObjects)
{
    struct Case
    {
        int shape;
        double g;
        double strange;
    };
    // For shape 0, strange equals g. Shape 4 gives 0.6 at g 0.5. Shape 5 at g 0.5 is iteration 2,
    // so 2 × 0.25 = 0.5.
    const Case cases[] = {{0, 0.0, 0.0}, {0, 1.0 / 3.0, 1.0 / 3.0},
                          {0, 1.0, 1.0}, {1, 0.5, 0.5},
                          {1, 1.0, 1.0}, {2, 0.5, 0.0},
                          {3, 0.5, 1.0}, {4, 0.5, 0.6},
                          {5, 0.5, 0.5}, {6, 0.0, 1.0},
                          {7, 0.0, 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(buildTable(inputs(c.shape, c.g)).strange, c.strange, 1e-15) << c.shape << " " << c.g;
}

TEST(ModeTableBuilder, OutOfRangeAndNonFiniteInputsAreClamped)
{
    // Geometry and strike position clamp to [0, 1]. Shape clamps to 0 through 7, so 99 builds
    // shape 7 and −3 builds shape 0.
    EXPECT_TRUE(sameTable(buildTable(inputs(7, 1.5, 3.0)), buildTable(inputs(7, 1.0, 1.0))));
    EXPECT_TRUE(sameTable(buildTable(inputs(5, -2.0, -1.0)), buildTable(inputs(5, 0.0, 0.0))));
    EXPECT_TRUE(sameTable(buildTable(inputs(99, 0.5)), buildTable(inputs(7, 0.5))));
    EXPECT_TRUE(sameTable(buildTable(inputs(-3, 0.5)), buildTable(inputs(0, 0.5))));
    // A NaN geometry or strike position never reaches an index: taken as 0.
    const double nan = std::nan("");
    for (int shape : {1, 5, 7})
    {
        // A NaN geometry or position counts as 0. Positive infinity clamps to 1 and negative
        // infinity to 0.
        EXPECT_TRUE(sameTable(buildTable(inputs(shape, nan, nan)), buildTable(inputs(shape, 0.0, 0.0))))
            << shape;
        EXPECT_TRUE(
            sameTable(buildTable(inputs(shape, INFINITY, -INFINITY)), buildTable(inputs(shape, 1.0, 0.0))));
    }
}

TEST(ModeTableBuilder, StrikeWidthDampsHighModes)
{
    // Wider strike (softer mallet): less energy in the high modes.
    const auto hard = buildTable(inputs(2, 0.3, 0.3, true, 0.0, 0.08));
    const auto soft = buildTable(inputs(2, 0.3, 0.3, true, 0.0, 0.45));
    // Every table has strike energy 1, so these sums over slots 128 and up are shares of the
    // total. A width of 0.45 must give a smaller share than 0.08.
    double hardHigh = 0.0, softHigh = 0.0;
    for (int k = 128; k < M; ++k)
    {
        hardHigh += hard.strikeGain[k] * hard.strikeGain[k];
        softHigh += soft.strikeGain[k] * soft.strikeGain[k];
    }
    EXPECT_LT(softHigh, hardHigh);
}

TEST(ModeTableBuilder, BallModesAreBesselZeros)
{
    auto& b = builder();
    // Dimension 3: order l + 1/2; l = 0 has zeros k pi, l = 1 starts at 4.4934.
    buildTable(inputs(1, 2.0 / 7.0));
    // In dimension 3, slots 0, 4, 8 and 12 hold the first four zeros of the l = 0 family: π, 2π,
    // 3π and 4π. Slot 16 holds the first zero of l = 1, and every slot is used.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(b.W.nat[4 * k], (k + 1) * PI, 1e-5) << k;
    EXPECT_NEAR(b.W.nat[16], 4.493409457909064, 1e-5);
    for (int k = 0; k < M; ++k)
        EXPECT_EQ(b.W.ok[k], 1) << k;

    // Dimension 1 is a segment: only l = 0 and l = 1 have a multiplicity.
    const auto t = buildTable(inputs(1, 0.0));
    // In dimension 1, only the first 32 slots (two families of 16) are used. Slot 40 therefore
    // keeps ratio 1 and zero strike.
    for (int k = 0; k < M; ++k)
        EXPECT_EQ(b.W.ok[k], k < 32 ? 1 : 0) << k;
    EXPECT_EQ(t.ratio[40], 1.0f);
    EXPECT_EQ(t.strikeGain[40], 0.0f);
}
