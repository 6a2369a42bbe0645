// The engine's slow steps run at control points of its own clock, not per
// slice: the same notes at slices of 32, 64 and 128 samples give the same
// samples, and at 48 and 96 kHz glide and morph along the same curve in time.
// (A host block of B samples gives slices of min(128, B) samples.)
#include "EngineFixtures.h"
#include "ModeTableInputs.h"
#include "ShapeBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{
ModeTable builtTable(int shape, float geo)
{
    static ShapeBuilder builder;
    ModeTableParameterValues raw;
    raw.shape = (float)shape;
    raw.geo = geo;
    raw.pos = 0.35f;
    raw.material = 2;
    raw.hard = 1;
    ModeTable table;
    builder.build(makeModeTableInputs(raw), table);
    return table;
}

// A hard mallet strike with Glide at full level (lvGlide 6), nothing else.
std::unique_ptr<Engine> glideEngine(double rate)
{
    auto e = makeEngine(builtTable(0, 0.5f), rate);
    e->setParameter(EngineParam::hard, 1);
    e->setParameter(EngineParam::inc, 1);
    e->setParameter(EngineParam::iGlide, 1);
    e->setParameter(EngineParam::vary, 0);
    return e;
}

struct Case
{
    double rate;
    int slice;
};

const Case cases[] = {{48000, 128}, {48000, 64}, {48000, 32}, {96000, 128}, {96000, 64}, {96000, 32}};

// The Glide pitch factor in cents that the slice starting 8 ms after the strike plays with.
double glideCentsAt8ms(const Case& c)
{
    auto e = glideEngine(c.rate);
    e->noteOn(60, 1.0);
    Render r;
    r.run(*e, (int)std::floor(0.008 * c.rate + 0.5), c.slice);
    r.run(*e, 1); // its first slice takes the Glide from the state at 8 ms
    return 1200.0 * std::log2(e->state().voices[0].glide);
}

// Milliseconds from a new table to the start of the first slice that plays a
// value which has covered 90 % of its way.
double morph90ms(const Case& c)
{
    auto e = makeEngine(builtTable(0, 0.5f), c.rate);
    e->noteOn(60, 0.8);
    Render r;
    r.run(*e, 4096, c.slice);
    const ModeTable next = builtTable(1, 0.2f);
    e->setTable(next);
    int k = 0; // the slot with the longest way to go
    for (int j = 0; j < e->state().nSlots; ++j)
        if (std::fabs(next.ratio[j] - e->state().ratio[j]) > std::fabs(next.ratio[k] - e->state().ratio[k]))
            k = j;
    const double from = e->state().ratio[k], to = next.ratio[k];
    EXPECT_GT(std::fabs(to - from), 0.05);
    for (int t = 0; t < (int)c.rate;)
    {
        const int start = t;
        r.run(*e, c.slice);
        t += c.slice;
        if ((e->state().ratio[k] - from) / (to - from) >= 0.9)
            return 1000.0 * start / c.rate;
    }
    return -1.0;
}
} // namespace

TEST(EngineSliceTime, GlideAfterAHardStrikeIsTheSameInTimeAtEverySliceLengthAndRate)
{
    const double reference = glideCentsAt8ms(cases[0]);
    EXPECT_GT(reference, 10.0); // the strike does glide
    for (const Case& c : cases)
    {
        const double cents = glideCentsAt8ms(c);
        std::printf("[ figures  ] Glide 8 ms after a hard strike, %g Hz, slices of %d: %.2f cents\n", c.rate,
                    c.slice, cents);
        EXPECT_NEAR(cents, reference, 1.0) << c.rate << " Hz, slices of " << c.slice;
    }
}

TEST(EngineSliceTime, TheMorphReachesNinetyPercentAtTheSameTimeAtEverySliceLengthAndRate)
{
    const double reference = morph90ms(cases[0]);
    EXPECT_NEAR(reference, 26.67, 0.01); // 20 % per 128 samples at 48 kHz
    for (const Case& c : cases)
    {
        const double ms = morph90ms(c);
        std::printf("[ figures  ] Morph 90 %% point, %g Hz, slices of %d: %.2f ms\n", c.rate, c.slice, ms);
        EXPECT_NEAR(ms, reference, 1.0) << c.rate << " Hz, slices of " << c.slice;
    }
    // At 44.1 kHz the control points lie 2.9 ms apart, not on the 48 kHz grid.
    const double ms = morph90ms({44100, 100});
    std::printf("[ figures  ] Morph 90 %% point, 44100 Hz, slices of 100: %.2f ms\n", ms);
    EXPECT_NEAR(ms, reference, 1000.0 * 128 / 44100);
}

TEST(EngineSliceTime, TheSameNotesRenderTheSameSamplesAtEverySliceLength)
{
    // Glide, Sympathy, a chord and a morph; then every incidental that draws noise
    // (Contact, Rift, the knocks of Mount) with per-hit variation, for each exciter.
    struct Setting
    {
        const char* name;
        int exciter;
        double iSymp, iContact, iSlice, iMount, vary;
    };
    const Setting settings[] = {{"Glide and Sympathy", Exciter::mallet, 1, 0, 0, 0, 0},
                                {"noise, mallet", Exciter::mallet, 0.5, 1, 1, 1, 0.5},
                                {"noise, pluck", Exciter::pluck, 0.5, 1, 1, 1, 0.5},
                                {"noise, bow", Exciter::bow, 0.5, 1, 1, 1, 0.5}};
    for (const Setting& s : settings)
    {
        auto render = [&s](int slice)
        {
            auto e = glideEngine(48000);
            e->setParameter(EngineParam::exciter, s.exciter);
            e->setParameter(EngineParam::iSymp, s.iSymp);
            e->setParameter(EngineParam::iContact, s.iContact);
            e->setParameter(EngineParam::iSlice, s.iSlice);
            e->setParameter(EngineParam::iMount, s.iMount);
            e->setParameter(EngineParam::vary, s.vary);
            std::vector<double> out;
            Render r;
            auto run = [&](int samples)
            { r.run(*e, samples, slice, [&](int n) { out.insert(out.end(), r.left, r.left + n); }); };
            e->noteOn(60, 1.0);
            run(700);
            e->noteOn(64, 0.9);
            e->noteOn(67, 0.8);
            run(1000);
            e->setTable(builtTable(1, 0.2f));
            run(3001);
            e->noteOff(60, 0.5);
            run(2000);
            return out;
        };
        const std::vector<double> reference = render(128);
        for (const int slice : {1, 32, 64, 100})
            EXPECT_EQ(render(slice), reference) << s.name << ", slices of " << slice;
    }
}
