/*
 * Pins entries of the SHAPES and MATERIALS tables: exact def and mod values, one step count, a
 * negative hf and a zero grain, and that no two materials match in both bright and grain, with the
 * clashing pair named on failure.
 */
#include "BodySpecs.h"
#include "ObjectCatalogue.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(ObjectCatalogue, FractionsAreTheNearestDoubles)
{
    EXPECT_EQ(SHAPES[0].def, 0.1111111111111111);
    EXPECT_EQ(SHAPES[1].def, 0.2857142857142857);
    EXPECT_EQ(SHAPES[0].mod, 0.4444444444444444);
    EXPECT_EQ(SHAPES[1].mod, 0.42857142857142855);
    EXPECT_EQ(SHAPES[5].mod, 0.0);
    EXPECT_EQ(SHAPES[5].steps, 3);
    EXPECT_EQ(SHAPES[7].mod, -0.4);
}

TEST(ObjectCatalogue, MaterialsAreDistinctInBrightnessOrGrain)
{
    // A material change rebuilds the table only when bright or grain differ.
    for (int a = 0; a < NUM_MATERIALS; ++a)
        for (int b = a + 1; b < NUM_MATERIALS; ++b)
            EXPECT_TRUE(MATERIALS[a].bright != MATERIALS[b].bright || MATERIALS[a].grain != MATERIALS[b].grain)
                << MATERIALS[a].name << " / " << MATERIALS[b].name;
    EXPECT_LT(MATERIALS[12].hf, 0.0);
    EXPECT_EQ(MATERIALS[11].grain, 0.0);
}
