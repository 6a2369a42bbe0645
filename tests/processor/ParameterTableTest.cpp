/*
 * Checks the static parameter table and the helpers built on it. It covers the spec rows from
 * getParameterSpecs, exact id lookup through findParameterIndex, and the texts that
 * formatParameterValue and ValueToText give for a raw value under a given object and material. The
 * text tests look each id up first, so a lookup fault shows up as wrong texts as well. ValueToText
 * is checked twice: unbound, and then bound to a live array of atomics that it reads at each call.
 */
#include "ParameterTable.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(ParameterTable, HasTheThirtyFourRowsInOrderWithOnlyTheLastFiveGlobal)
{
    const auto& specs = getParameterSpecs();
    // The host parameters are built from these rows, so this count and order fix every parameter
    // index used elsewhere, such as bendRange at 33.
    ASSERT_EQ(specs.size(), 34u);
    EXPECT_STREQ(specs[0].id, "shape");
    EXPECT_STREQ(specs[33].id, "bendRange");
    EXPECT_EQ(specs[33].type, ParameterType::Int);
    EXPECT_EQ(specs[33].minimum, 1.0f);
    EXPECT_EQ(specs[33].maximum, 24.0f);
    EXPECT_EQ(specs[33].defaultValue, 2.0f);
    for (size_t i = 0; i < specs.size(); ++i)
    {
        // Rows 29 to 33 are the globals that a program change leaves alone; every earlier row
        // belongs to the program.
        EXPECT_EQ(specs[i].global, i >= 29) << specs[i].id;
        // A choice row's maximum is its last choice index, so eight shape names give a maximum of
        // 7; every other row must carry no choice names.
        if (specs[i].type == ParameterType::Choice)
            EXPECT_EQ((int) specs[i].maximum, specs[i].choices.size() - 1) << specs[i].id;
        else
            EXPECT_TRUE(specs[i].choices.isEmpty()) << specs[i].id;
    }
    // The id and the host-visible name differ, and lookup goes by id only.
    EXPECT_STREQ(specs[16].id, "iSlice");
    EXPECT_STREQ(specs[16].name, "Incidentals: Rift");
}

TEST(ParameterTable, ChoiceNamesFollowTheCatalogues)
{
    const auto& specs = getParameterSpecs();
    EXPECT_EQ(specs[0].choices.joinIntoString("|"),
              "N-Sphere|N-Ball|Flat Torus|Klein Bottle|Mobius Strip|Koch Drum|Hyperbolic|Fractal String");
    EXPECT_EQ(specs[5].choices.joinIntoString("|"), "Rosewood|Steel|Bronze|Brass|Aluminum|Glass|Porcelain|Slate|"
                                                    "Ice|Gut & Nylon|Hide|Aether|Inverse");
    EXPECT_EQ(specs[7].choices.joinIntoString("|"), "Mallet|Pluck|Bow");
    EXPECT_EQ(specs[23].choices.joinIntoString("|"), "Polyphonic|Mono (retrigger)|Legato");
    EXPECT_EQ(specs[27].choices.joinIntoString("|"),
              "None|Wood Frame|Box|Guitar Body|Soundboard|Metal Tank|Cave");
}

TEST(ParameterTable, LookupByIdIsExact)
{
    // Matching is exact and case-sensitive: a changed case, a trailing space or the empty string
    // each return -1, never a nearest row.
    EXPECT_EQ(findParameterIndex("geo"), 1);
    EXPECT_EQ(findParameterIndex("bendRange"), 33);
    EXPECT_EQ(findParameterIndex("Geo"), -1);
    EXPECT_EQ(findParameterIndex(""), -1);
    EXPECT_EQ(findParameterIndex("strange"), -1);
    EXPECT_EQ(findParameterIndex("geo "), -1);
}

// One row of the text table: a raw value plus the shape and material indices that the text may
// depend on.
struct TextCase
{
    const char* id;
    float value;
    int shape;
    int material;
    const char* text;
};

TEST(ParameterTable, ValueTexts)
{
    // The geo text depends on the object: 0.5 reads Dimensions 5.50 on shape 0 but Iterations 2 on
    // shape 5, and indices outside the eight shapes (9, -1) still get a text. Out-of-range
    // materials (-3, 40) are accepted for decay too. The rows show exact halves of a percent
    // rounding to the even neighbour: vol 12.5 gives 12% and 37.5 gives 38%.
    const TextCase cases[] = {
        // defaults (object N-Sphere, material Bronze)
        {"geo", 0.111f, 0, 2, "Dimensions 2.00"},
        {"pos", 0.3f, 0, 2, "30%"},
        {"imperf", 0.15f, 0, 2, "15%"},
        {"decay", 0.5f, 0, 2, "8.0 s"},
        {"hard", 0.6f, 0, 2, "60%"},
        {"inc", 1.0f, 0, 2, "100%"},
        {"iContact", 0.0f, 0, 2, "0%"},
        {"iSlice", 0.0f, 0, 2, "0%"},
        {"micClose", 0.707f, 0, 2, "-0.0 dB"},
        {"mic2m", 0.3f, 0, 2, "-14.9 dB"},
        {"micAud", 0.4f, 0, 2, "-9.9 dB"},
        {"micAmb", 0.15f, 0, 2, "-26.9 dB"},
        {"hall", 0.575f, 0, 2, "2.50 s"},
        {"dark", 0.5f, 0, 2, "0.50"},
        {"glide", 0.0f, 0, 2, "0.00 s"},
        {"vary", 0.15f, 0, 2, "15%"},
        {"bodyMix", 0.3f, 0, 2, "30%"},
        {"vol", 0.7f, 0, 2, "70%"},
        {"width", 0.5f, 0, 2, "100%"},
        {"pan", 0.5f, 0, 2, "C"},
        {"velCurve", 0.5f, 0, 2, "50%"},
        // geometry per object, and outside the table
        {"geo", 0.5f, 0, 2, "Dimensions 5.50"},
        {"geo", 0.5f, 1, 2, "Dimensions 4.50"},
        {"geo", 0.5f, 2, 2, "Aspect 2.00"},
        {"geo", 0.5f, 3, 2, "Aspect 2.00"},
        {"geo", 0.5f, 4, 2, "Length 7.00"},
        {"geo", 0.111f, 5, 2, "Iterations 0"},
        {"geo", 0.5f, 5, 2, "Iterations 2"},
        {"geo", 1.0f, 5, 2, "Iterations 3"},
        {"geo", 0.5f, 6, 2, "Curvature term 0.50"},
        {"geo", 0.5f, 7, 2, "Dimension 0.75"},
        {"geo", 0.5f, 9, 2, "Dimension 0.75"},
        {"geo", 0.5f, -1, 2, "Dimensions 0.75"},
        // edges and exact halves
        {"micClose", 0.0f, 0, 2, "off"},
        {"micClose", 0.0223f, 0, 2, "off"},
        {"micClose", 0.0224f, 0, 2, "-60.0 dB"},
        {"micClose", 0.5f, 0, 2, "-6.0 dB"},
        {"micClose", 1.0f, 0, 2, "6.0 dB"},
        {"hall", 0.0f, 0, 2, "0.30 s"},
        {"hall", 1.0f, 0, 2, "12.00 s"},
        {"decay", 1.0f, 0, 11, "160.0 s"},
        {"decay", 0.0f, 0, 10, "0.1 s"},
        {"decay", 0.5f, 0, -3, "0.9 s"},
        {"decay", 0.5f, 0, 40, "6.0 s"},
        {"glide", 1.0f, 0, 2, "2.00 s"},
        {"pan", 0.0f, 0, 2, "L 100"},
        {"pan", 0.25f, 0, 2, "L 50"},
        {"pan", 0.75f, 0, 2, "R 50"},
        {"pan", 1.0f, 0, 2, "R 100"},
        {"vol", 0.125f, 0, 2, "12%"},
        {"vol", 0.375f, 0, 2, "38%"},
        {"width", 0.0625f, 0, 2, "12%"},
        {"width", 1.0f, 0, 2, "200%"},
    };
    // Each id is looked up first, so the formatter receives the row index, not the id.
    for (const auto& c : cases)
        EXPECT_EQ(formatParameterValue(findParameterIndex(c.id), c.value, c.shape, c.material), juce::String(c.text))
            << c.id << " at " << c.value << " (shape " << c.shape << ", material " << c.material << ")";
}

TEST(ParameterTable, ValueToTextReadsTheCurrentObjectAndMaterial)
{
    // values stays unset until the loop below fills it; raw starts all null, which is the unbound
    // case.
    std::atomic<float> values[NUM_PARAMETERS];
    const std::atomic<float>* raw[NUM_PARAMETERS] = {};
    // Both formatters see pointers stored into raw after they were built, so binding them needs no
    // rebuild.
    const ValueToText geoText(raw, ParamIndex::geo), decayText(raw, ParamIndex::decay);

    // unbound: object 0 and material 0
    EXPECT_EQ(geoText(0.5f, 100), "Dimensions 5.50");
    // With nothing bound, material 0 is used, which gives the same 0.9 s as material -3 in the
    // table above rather than Bronze's 8.0 s.
    EXPECT_EQ(decayText(0.5f, 100), "0.9 s");

    for (int i = 0; i < NUM_PARAMETERS; ++i)
    {
        values[i] = 0.0f;
        raw[i] = &values[i];
    }
    // Shape and material are held as float indices: shape 4 gives the Length text, and material 11
    // makes decay 1.0 read 160.0 s.
    values[ParamIndex::shape] = 4.0f;
    values[ParamIndex::material] = 11.0f;
    EXPECT_EQ(geoText(0.5f, 100), "Length 7.00");
    EXPECT_EQ(decayText(1.0f, 100), "160.0 s");
    // A NaN shape is read as object 0, giving the default Dimensions text.
    values[ParamIndex::shape] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(geoText(0.5f, 100), "Dimensions 5.50");
}
