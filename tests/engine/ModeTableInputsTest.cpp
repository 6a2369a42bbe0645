/*
 * Checks makeModeTableInputs, which turns float parameter values into the double-precision
 * ModeTableInputs that ShapeBuilder consumes. Shape and material are clamped before truncation to
 * table indices. tune becomes true at 0.5 or more. The strike width comes from exciter and
 * hardness, and the mod wheel shifts geometry by the shape's own depth before clamping. Non-finite
 * parameters fall back to their defaults. The inputs' equality operators decide whether a rebuild
 * is needed, so every field must compare exactly and stay finite.
 */
#include "ModeTableInputs.h"
#include "ObjectCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qor;

namespace
{
// Only shape, geometry and wheel are set. Every other field keeps its default.
ModeTableParameterValues params(float shape, float geo, float wheel = 0.0f)
{
    ModeTableParameterValues p;
    p.shape = shape;
    p.geo = geo;
    p.modWheel = wheel;
    return p;
}
} // namespace

TEST(ModeTableInputs, DerivedFromSinglePrecisionParameters)
{
    ModeTableParameterValues p;
    p.shape = 3.9f;
    p.geo = 0.3f;
    p.pos = 1.7f; // passed as read; the build clamps it
    p.tune = 0.49f;
    p.imperf = 0.25f;
    p.material = 9.8f;
    const auto in = makeModeTableInputs(p);
    // Shape 3.9 truncates to 3 and material 9.8 to row 9. A tune of 0.49 stays below the 0.5
    // threshold, so tune is off.
    EXPECT_EQ(in.shape, 3);
    EXPECT_EQ(in.geometry, static_cast<double>(0.3f));
    EXPECT_EQ(in.strikePosition, static_cast<double>(1.7f));
    EXPECT_FALSE(in.tune);
    EXPECT_EQ(in.imperfection, static_cast<double>(0.25f));
    EXPECT_EQ(in.brightness, MATERIALS[9].bright);
    EXPECT_EQ(in.grain, MATERIALS[9].grain);

    p.tune = 0.5f;
    EXPECT_TRUE(makeModeTableInputs(p).tune);
    p.shape = 12.0f;
    p.material = 40.0f;
    // Shape 12 clamps to 7, and material 40 clamps to row 12.
    EXPECT_EQ(makeModeTableInputs(p).shape, 7);
    EXPECT_EQ(makeModeTableInputs(p).brightness, MATERIALS[12].bright);
    p.shape = 3e38f; // clamped before any conversion to int
    p.material = -3e38f;
    EXPECT_EQ(makeModeTableInputs(p).shape, 7);
    EXPECT_EQ(makeModeTableInputs(p).grain, MATERIALS[0].grain);
    p.shape = -3.0f;
    p.material = -1.0f;
    EXPECT_EQ(makeModeTableInputs(p).shape, 0);
    EXPECT_EQ(makeModeTableInputs(p).grain, MATERIALS[0].grain);
}

TEST(ModeTableInputs, StrikeWidthByExciter)
{
    struct Case
    {
        float exciter, hard;
        double width;
    };
    // Exciter 0 is the mallet: width = 0.45 − 0.37 × hard, so hard 0.6 gives 0.228. Exciter 1,
    // including 1.5 truncated, gives 0.22 − 0.16 × hard. Exciter 2 and values outside 0 to 1 after
    // truncation, such as −1 or 3e38, give a fixed 0.25. Exciter 0.9 truncates to 0.
    const Case cases[] = {
        {0.0f, 1.0f, 0.45 - 0.37 * 1.0},
        {0.0f, 0.6f, 0.45 - 0.37 * double(0.6f)},
        {0.9f, 0.0f, 0.45},
        {1.0f, 0.0f, 0.22},
        {1.0f, 1.0f, 0.22 - 0.16},
        {1.5f, 0.3f, 0.22 - 0.16 * double(0.3f)},
        {2.0f, 0.3f, 0.25},
        {2.0f, 0.9f, 0.25},
        {-1.0f, 0.9f, 0.25},
        {-0.5f, 1.0f, 0.45 - 0.37 * 1.0}, // truncates to 0: mallet
        {3e38f, 0.5f, 0.25},              // far beyond int: still the bow
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "exciter " << c.exciter << ", hard " << c.hard);
        ModeTableParameterValues p;
        p.exciter = c.exciter;
        p.hard = c.hard;
        EXPECT_EQ(makeModeTableInputs(p).strikeWidth, c.width) << c.exciter << " " << c.hard;
    }
}

TEST(ModeTableInputs, WheelMovesTheGeometryByTheObjectsDepth)
{
    // Geometry is geo + wheel × SHAPES[shape].mod, clamped to [0, 1]. Shape 7's depth takes 0.4
    // off at full wheel, so 0.6 becomes 0.2 and 0.1 clamps to 0.
    EXPECT_EQ(makeModeTableInputs(params(0, 0.2f, 0.5f)).geometry,
              double(0.2f) + double(0.5f) * SHAPES[0].mod);
    EXPECT_EQ(makeModeTableInputs(params(7, 0.6f, 1.0f)).geometry, double(0.6f) - 0.4);
    EXPECT_EQ(makeModeTableInputs(params(0, 0.9f, 1.0f)).geometry, 1.0);
    EXPECT_EQ(makeModeTableInputs(params(7, 0.1f, 1.0f)).geometry, 0.0);
    // The Koch drum ignores the wheel: no rebuild while it moves.
    EXPECT_EQ(makeModeTableInputs(params(5, 0.4f, 0.0f)), makeModeTableInputs(params(5, 0.4f, 1.0f)));
    // At the clamp the wheel changes nothing either.
    EXPECT_EQ(makeModeTableInputs(params(0, 1.0f, 0.2f)), makeModeTableInputs(params(0, 1.0f, 0.9f)));
    EXPECT_NE(makeModeTableInputs(params(0, 0.5f, 0.2f)), makeModeTableInputs(params(0, 0.5f, 0.3f)));
}

TEST(ModeTableInputs, RebuildTestComparesEveryFieldExactly)
{
    ModeTableParameterValues bow;
    bow.exciter = 2.0f;
    auto harder = bow;
    harder.hard = 0.9f;
    // The bow's width is fixed, so changing hardness leaves the inputs equal and triggers no
    // rebuild.
    EXPECT_EQ(makeModeTableInputs(bow), makeModeTableInputs(harder)); // the bow ignores hardness

    const ModeTableInputs base = makeModeTableInputs(ModeTableParameterValues{});
    EXPECT_EQ(base, base);
    // A copy of the defaults gets one field changed and must then compare unequal. Changes as
    // small as 1e-12 or one ulp must count, so the comparison has no tolerance.
    auto differs = [&](auto change)
    {
        ModeTableInputs other = base;
        change(other);
        return other != base;
    };
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.shape = 1; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.geometry = std::nextafter(i.geometry, 1.0); }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.strikePosition += 1e-12; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.tune = !i.tune; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.imperfection += 1e-12; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.strikeWidth += 1e-12; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.brightness += 1e-12; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.grain += 1e-12; }));
    EXPECT_TRUE(differs([](ModeTableInputs& i) { i.geometry = std::nan(""); })); // NaN never equal
}

TEST(ModeTableInputs, NonFiniteParametersCountAsTheirDefaults)
{
    // Start from non-default values so that a default is visible.
    ModeTableParameterValues start;
    start.shape = 1.0f;
    start.geo = 0.7f;
    start.pos = 0.9f;
    start.tune = 0.0f;
    start.imperf = 0.6f;
    start.material = 7.0f;
    start.exciter = 1.0f;
    start.hard = 0.1f;
    start.modWheel = 0.5f;
    const ModeTableParameterValues def;
    // These are pointers to all nine float fields. Each in turn gets NaN, +inf and −inf while the
    // others keep their start values. The result must equal the one built with that field reset to
    // its default.
    float ModeTableParameterValues::*fields[] = {
        &ModeTableParameterValues::shape,   &ModeTableParameterValues::geo,
        &ModeTableParameterValues::pos,     &ModeTableParameterValues::tune,
        &ModeTableParameterValues::imperf,  &ModeTableParameterValues::material,
        &ModeTableParameterValues::exciter, &ModeTableParameterValues::hard,
        &ModeTableParameterValues::modWheel};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int f = 0; f < 9; ++f)
        for (float v : bad)
        {
            const auto field = fields[f];
            auto p = start;
            p.*field = v;
            auto expected = start;
            expected.*field = def.*field;
            const auto in = makeModeTableInputs(p);
            EXPECT_EQ(in, makeModeTableInputs(expected)) << "field " << f << " value " << v;
            EXPECT_EQ(in, in); // finite, so the rebuild test can settle
        }
    // These defaults match the builder tests' inputs helper. Hard 0.6 with exciter 0 gives width
    // 0.228, and material 2 is its default row.
    EXPECT_EQ(def.shape, 0.0f);
    EXPECT_EQ(def.geo, 0.111f);
    EXPECT_EQ(def.pos, 0.3f);
    EXPECT_EQ(def.tune, 1.0f);
    EXPECT_EQ(def.imperf, 0.15f);
    EXPECT_EQ(def.material, 2.0f);
    EXPECT_EQ(def.exciter, 0.0f);
    EXPECT_EQ(def.hard, 0.6f);
    EXPECT_EQ(def.modWheel, 0.0f);
}
