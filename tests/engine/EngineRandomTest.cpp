/*
 * Checks how many draws of the engine's random sequence each operation uses, and which draws feed
 * which values. Every draw advances the engine's seed, so each test compares the seed against a
 * start point moved on with lcgAdvance. lcgNext replays single draws, so the expected values come
 * from the same numbers the engine used. Construction, reset, a strike (variation, mount, train
 * test) and knock trains are each checked this way.
 */
#include "EngineFixtures.h"
#include "LcgRandom.h"
#include "MathConstants.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

TEST(EngineRandom, SequenceFromTheStartSeed)
{
    Engine e; // constructed, not reset: seed 12345, no retune yet
    EXPECT_EQ(e.state().seed, 12345u);
    // Exact equality on doubles: the draws must come out bit for bit, not just close.
    EXPECT_EQ(e.rand(), 0.02040268573909998);
    EXPECT_EQ(e.state().seed, 87628868u);
    EXPECT_EQ(e.rand(), 0.01654784823767841);
    EXPECT_EQ(e.rand(), 0.5431557944975793);
}

TEST(EngineRandom, ResetRestartsTheSequenceAndRetunesTheMountWithTenDraws)
{
    auto e = makeEngine(oneSlotTable(1.0f));
    // makeEngine leaves the seed ten draws past 12345, which are the draws the mount retune takes.
    EXPECT_EQ(e->state().seed, lcgAdvance(12345, 10));
    e->rand();
    e->reset(44100.0);
    // reset reseeds and then retunes, so the draw taken before it leaves no trace.
    EXPECT_EQ(e->state().seed, lcgAdvance(12345, 10));
    // Resonator 0: frequency draw 1, input gain draw 2.
    Engine ref;
    // A freshly constructed engine has not retuned, so its first two draws are the retune's first
    // two.
    const double r1 = ref.rand();
    const double r2 = ref.rand();
    // r1 moves 62 Hz by up to ±4 %. For example, r1 = 0.5 gives exactly 62 Hz.
    const double w = 2.0 * PI * 62.0 * (1.0 + 0.08 * (r1 - 0.5)) / 44100.0;
    EXPECT_DOUBLE_EQ(e->state().mA[0], std::exp(-18.0 / 44100.0) * std::cos(w));
    EXPECT_DOUBLE_EQ(e->state().mB[0], std::exp(-18.0 / 44100.0) * std::sin(w));
    // The input gain spans 0.55 to 1.45 over the draw's range.
    EXPECT_DOUBLE_EQ(e->state().mIg[0], 0.55 + 0.9 * r2);
}

// Draws per strike: 6 for the variation (when vary > 0), 10 for the mount, 1
// for the train test and 1 more when it passes.
TEST(EngineRandom, DrawsPerStrike)
{
    struct Case
    {
        double vary, inc, iMount, velocity;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.8}, // 11 draws
        {0.5, 0.0, 0.0, 0.8}, // 17 draws
        {0.0, 1.0, 1.0, 1.0}, // train test passes with probability 0.4
        {0.3, 1.0, 1.0, 1.0}, {1.0, 0.6, 0.7, 0.35},
    };
    int passed = 0, failed = 0;
    for (const auto& c : cases)
        for (int exciter = 0; exciter < Exciter::count; ++exciter)
            for (int strike = 0; strike < 12; ++strike)
            {
                auto e = makeEngine(oneSlotTable(1.0f));
                e->setParameter(EngineParam::exciter, exciter);
                e->setParameter(EngineParam::vary, c.vary);
                e->setParameter(EngineParam::inc, c.inc);
                e->setParameter(EngineParam::iMount, c.iMount);
                for (int i = 0; i < strike; ++i)
                    e->rand(); // a different point of the sequence for each strike

                const uint32_t before = e->state().seed;
                int draws = (c.vary > 0.0 ? 6 : 0) + 10;
                uint32_t ref = lcgAdvance(before, draws);
                // With iMount 1 and inc 1 this is 8. It is clamped to 4 below, so the threshold is
                // 0.4 × velocity.
                const double lvMount = 2.0 * c.iMount * 4.0 * c.inc * c.inc;
                double velocity = c.velocity;
                if (c.vary > 0.0)
                {
                    // The sixth draw varies the velocity that the train test uses.
                    uint32_t v6 = lcgAdvance(before, 5);
                    velocity = std::min(
                        1.0, std::max(0.01, velocity * (1.0 + 0.15 * c.vary * (2.0 * lcgNext(v6) - 1.0))));
                }
                // ref already stands after the variation and mount draws, so this call replays the
                // train-test draw.
                const bool passes = lcgNext(ref) < 0.1 * std::min(lvMount, 4.0) * velocity;
                draws += passes ? 2 : 1;
                (passes ? passed : failed) += 1;

                e->noteOn(60, c.velocity);
                EXPECT_EQ(e->state().seed, lcgAdvance(before, draws))
                    << "vary " << c.vary << " exciter " << exciter;
                EXPECT_EQ(e->state().trains[0].on, passes);
                EXPECT_DOUBLE_EQ(e->state().voices[0].vel, velocity);
            }
    // Both outcomes of the train test must actually occur among the cases.
    EXPECT_GT(passed, 5);
    EXPECT_GT(failed, 5);
}

TEST(EngineRandom, VariationShapesTheStrikeGainsFromTheFirstFourDraws)
{
    auto e = makeEngine(oneSlotTable(1.0f));
    e->setParameter(EngineParam::vary, 0.5);
    uint32_t ref = e->state().seed;
    // Each declarator's initializer is sequenced in order, so the draws go f1, f2, ph1, ph2.
    const double f1 = 0.12 + 0.5 * lcgNext(ref), f2 = 0.7 + 1.3 * lcgNext(ref);
    const double ph1 = 6.283 * lcgNext(ref), ph2 = 6.283 * lcgNext(ref);
    e->noteOn(60, 0.5);
    for (int k : {0, 1, 77, 255})
        EXPECT_DOUBLE_EQ(e->state().voices[0].vg[k],
                         1.0 + 0.35 * (0.6 * std::cos(k * f1 + ph1) + 0.4 * std::cos(k * f2 + ph2)));

    e->setParameter(EngineParam::vary, 0.0); // no variation: unit gains again
    e->noteOn(62, 0.5);
    for (int k = 0; k < M; ++k)
        ASSERT_EQ(e->state().voices[1].vg[k], 1.0);
}

TEST(EngineRandom, KnockTrainTimingAndDraws)
{
    auto e = makeEngine(oneSlotTable(1.0f));
    EngineTestAccess::train(*e, 3, 0.012, 0.2);
    Render r;
    const uint32_t before = e->state().seed;
    r.run(*e, 64); // first knock at the first slice: 7 draws
    EXPECT_EQ(e->state().seed, lcgAdvance(before, 7));
    // One knock has been used up from the count of 3.
    EXPECT_EQ(e->state().trains[0].cnt, 2);
    EXPECT_NEAR(e->state().trains[0].gap, 0.0138, 1e-15);
    // The next knock comes within 0.6 to 1.4 times the 12 ms base: 345.6 to 806.4 samples at 48
    // kHz.
    EXPECT_GE(e->state().trains[0].t, 0.012 * 0.6 * 48000.0);
    EXPECT_LE(e->state().trains[0].t, 0.012 * 1.4 * 48000.0);
    EXPECT_NE(e->state().mY[0], 0.0);

    for (int i = 0; i < 5; ++i)
        EngineTestAccess::train(*e, 2, 0.012, 0.2);
    // A seventh request finds all six trains busy, and the count stays at six.
    EngineTestAccess::train(*e, 2, 0.012, 0.2); // all six on: ignored
    int on = 0;
    for (const auto& t : e->state().trains)
        on += t.on ? 1 : 0;
    EXPECT_EQ(on, 6);

    r.run(*e, 48000); // every train knocks out
    for (const auto& t : e->state().trains)
        EXPECT_FALSE(t.on);
}
