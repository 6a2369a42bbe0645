// Long randomised play: after every slice the output, the energies and the
// slot counts stay within their bounds; at the end every voice is freed.
#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{

// Linear congruential generator whose unsigned multiply-add wraps modulo 2^32, so a fixed seed
// replays the same run.
struct Dice
{
    uint32_t s;
    double next()
    {
        s = s * 1664525u + 1013904223u;
        // Dividing by 2^32 keeps the result in [0, 1), so upTo(n) gives 0..n-1; for example, s =
        // 2^31 gives 0.5, and upTo(13) gives 6.
        return s / 4294967296.0;
    }
    int upTo(int n) { return static_cast<int>(next() * n); }
};

// Parameter ranges: material 0..12, exciter 0..2, mono 0..2, the rest 0..1.
void randomParameter(Engine& e, Dice& d)
{
    const int i = d.upTo(NUM_PARAMS);
    double v = d.next();
    // Index 0 draws a whole 0..12, indices 2 and 12 draw 0..2, and the others get a fraction.
    if (i == 0)
        v = d.upTo(13);
    else if (i == 2 || i == 12)
        v = d.upTo(3);
    else if (d.next() < 0.3)
        v = d.next() < 0.5 ? 0.0 : 1.0; // the ends of each fader often
    e.setParameter(i, v);
}

// The callback receives the length of the chunk just rendered, so only those samples are checked.
void checkSlice(const Engine& e, const Render& r, int n)
{
    for (int i = 0; i < n; ++i)
    {
        ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]));
        ASSERT_LT(std::fabs(r.left[i]), 1.0);
        ASSERT_LT(std::fabs(r.right[i]), 1.0);
    }
    // No more slots are sounding than NV voices of M slots each can hold.
    ASSERT_LE(e.state().nModes, NV * M);
    for (const auto& v : e.state().voices)
    {
        ASSERT_TRUE(std::isfinite(v.E));
        ASSERT_LT(v.E, 30.0);
        // The order of hi, kmax and M must hold for every voice, including inactive ones.
        ASSERT_LE(v.hi, v.kmax);
        ASSERT_LE(v.kmax, M);
        ASSERT_GE(v.d, 0.0);
        ASSERT_LE(v.d, 1.0);
    }
}

} // namespace

TEST(EngineInvariants, RandomisedPlayStaysBoundedAndEndsSilent)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        Dice d{seed};
        // Each seed gets a fresh engine, so no state carries over between seeds.
        auto e = makeEngine(spreadTable(M));
        for (int i = 0; i < NUM_PARAMS; ++i)
            randomParameter(*e, d);
        Render r;
        int strikes = 0;
        for (int step = 0; step < 2500; ++step)
        {
            // The shares are 25 % strikes, 20 % releases, 15 % parameters, 5 % pedal, 7 % bend,
            // 0.5 % panic and 1.5 % tables; the remaining 26 % only renders.
            const double what = d.next();
            if (what < 0.25)
            {
                // Notes fall in 24..103.
                e->noteOn(24 + d.upTo(80), d.next());
                ++strikes;
            }
            else if (what < 0.45)
                e->noteOff(24 + d.upTo(80), d.next());
            else if (what < 0.6)
                randomParameter(*e, d);
            else if (what < 0.65)
                e->sustain(d.next() < 0.5);
            else if (what < 0.72)
                e->bend(24.0 * d.next() - 12.0);
            else if (what < 0.725)
                e->panic();
            else if (what < 0.74)
            {
                ModeTable t = spreadTable(1 + d.upTo(M));
                t.strange = d.next();
                e->setTable(t);
            }
            const int n = 1 + d.upTo(SLICE_MAX);
            r.run(*e, n, n, [&](int m) { checkSlice(*e, r, m); });
            // A failed ASSERT in checkSlice returns only from that helper, so the test stops here
            // instead of repeating the failure for every later slice.
            if (HasFatalFailure())
                return;
        }
        // About 625 of the 2500 steps should strike, so 500 leaves a margin.
        EXPECT_GT(strikes, 500);

        // Every key up, ring-out off, the pedal pressed and lifted to damp what rings.
        e->setParameter(EngineParam::mono, 0.0);
        e->setParameter(EngineParam::ring, 0.0);
        for (int note = 0; note < 128; ++note)
            e->noteOff(note, 0.5);
        e->sustain(true);
        e->sustain(false);
        int samples = 0;
        auto anyActive = [&e]
        {
            for (const auto& v : e->state().voices)
                if (v.active)
                    return true;
            return false;
        };
        // The 5 s cap (240000 samples) keeps a voice that never frees from hanging the test.
        while (anyActive() && samples < 5 * 48000)
        {
            r.run(*e, SLICE_MAX, SLICE_MAX, [&](int m) { checkSlice(*e, r, m); });
            samples += SLICE_MAX;
        }
        EXPECT_FALSE(anyActive()) << "seed " << seed;
        // One more sample renders after every voice is free, then both slot counts must be zero.
        r.run(*e, 1);
        EXPECT_EQ(e->state().nModes, 0);
        EXPECT_EQ(e->state().nPrev, 0);
    }
}

// A request longer than the buses is rendered as consecutive full slices.
TEST(EngineInvariants, LongRequestsAreCutIntoSlices)
{
    auto whole = makeEngine(spreadTable(64));
    auto cut = makeEngine(spreadTable(64));
    for (Engine* e : {whole.get(), cut.get()})
    {
        e->setParameter(EngineParam::inc, 1.0);
        e->setParameter(EngineParam::iSymp, 1.0); // sympathy reads the buses
        e->noteOn(50, 0.8);
        e->noteOn(55, 0.8);
    }
    std::vector<double> l1(300), r1(300), l2(300), r2(300);
    // The whole engine gets all 300 samples at once; the cut engine gets 128 + 128 + 44, and both
    // must match bit for bit.
    whole->process(l1.data(), r1.data(), 300);
    cut->process(l2.data(), r2.data(), 128);
    cut->process(l2.data() + 128, r2.data() + 128, 128);
    cut->process(l2.data() + 256, r2.data() + 256, 44);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    // A zero-length request must write nothing, so the buffers still match.
    whole->process(l1.data(), r1.data(), 0); // nothing
    EXPECT_EQ(l1, l2);
}
