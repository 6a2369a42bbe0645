/*
 * Checks the float array fillDisplaySnapshot writes: a head of six values, then one block per
 * voice with its sounding frequency, its energy and the magnitude of each group of four state
 * slots, and zeros for inactive voices. Voice 0's slots are set by hand through EngineTestAccess
 * so the magnitudes can be worked out.
 */
#include "DisplaySnapshot.h"
#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor;
using namespace qor::test;

TEST(EngineDisplaySnapshot, Layout)
{
    // 1062 = 6 + 16 blocks of 66 floats.
    static_assert(VIZ_SIZE == 1062 && VIZ_HEAD == 6);
    auto e = makeEngine(spreadTable(M));
    e->setParameter(EngineParam::inc, 1.0);
    e->setParameter(EngineParam::iGlide, 1.0); // Glide incidental: the shown frequency includes it
    e->noteOn(45, 0.9);
    e->noteOn(69, 0.9);
    e->noteOn(60, 0.9);
    e->bend(1.0);
    Render r;
    r.run(*e, 512);
    e->panic();
    e->noteOn(69, 0.9); // voice 0 again; voices 1 and 2 keep their (silent) states
    r.run(*e, 256);     // the glide follows the energy of the slice before

    // A known state in degree 1 of voice 0: slots 4..7.
    Voice& v = EngineTestAccess::state(*e).voices[0];
    for (int k = 4; k < 8; ++k)
        v.x[k] = v.y[k] = 0.0;
    v.x[4] = 3.0;
    v.y[6] = 4.0;

    std::vector<float> s(VIZ_SIZE, -1.0f);
    fillDisplaySnapshot(*e, 0.25f, s.data());
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 1.0f);
    EXPECT_EQ(s[2], static_cast<float>(e->state().nModes));
    EXPECT_EQ(s[3], 69.0f);
    EXPECT_EQ(s[4], 0.25f);
    EXPECT_EQ(s[5], 0.0f);
    EXPECT_GT(v.glide, 1.0);
    // Note 69 is 440 Hz; bend 1.0 raises it one semitone here, and the glide multiplies it.
    EXPECT_EQ(s[6], static_cast<float>(440.0 * std::pow(2.0, 1.0 / 12.0) * v.glide));
    EXPECT_EQ(s[7], static_cast<float>(v.E));
    // Degree 1 holds x = 3 and y = 4: sqrt(9 + 16) = 5.
    EXPECT_EQ(s[8 + 1], 5.0f);
    EXPECT_EQ(s[8], static_cast<float>(std::sqrt(v.x[0] * v.x[0] + v.y[0] * v.y[0] + v.x[1] * v.x[1] +
                                                 v.y[1] * v.y[1] + v.x[2] * v.x[2] + v.y[2] * v.y[2] +
                                                 v.x[3] * v.x[3] + v.y[3] * v.y[3])));
    // Index 72 starts voice 1's block; the panicked voices 1 and 2 count as inactive.
    for (int i = 6 + 66; i < VIZ_SIZE; ++i)
        ASSERT_EQ(s[i], 0.0f) << "inactive voices are all zeros, index " << i;
}
