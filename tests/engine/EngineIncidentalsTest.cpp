#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{

std::vector<double> play(Engine& e, const std::vector<int>& notes, int samples)
{
    for (int n : notes)
        e.noteOn(n, 0.9);
    std::vector<double> out;
    Render r;
    r.run(e, samples, 100, [&](int n) { out.insert(out.end(), r.left, r.left + n); });
    return out;
}

} // namespace

// Incidental levels scale with 4 inc^2: at inc 0 every fader is inert, and
// sympathy needs two voices in the previous slice.
TEST(EngineIncidentals, InertWhenOff)
{
    struct Case
    {
        const char* what;
        double inc;
        std::vector<int> faders; // parameter indices set to 1
        std::vector<int> notes;
    };
    const Case cases[] = {
        {"inc 0, every fader up", 0.0, {5, 6, 7, 8, 9, 10, 11}, {48, 55}},
        {"sympathy with one voice", 1.0, {10}, {48}},
    };
    for (const auto& c : cases)
        for (int exciter = 0; exciter < Exciter::count; ++exciter)
        {
            SCOPED_TRACE(testing::Message() << c.what << ", exciter " << exciter);
            auto plain = makeEngine(spreadTable(64));
            auto faded = makeEngine(spreadTable(64));
            plain->setParameter(EngineParam::exciter, exciter);
            faded->setParameter(EngineParam::exciter, exciter);
            faded->setParameter(EngineParam::inc, c.inc);
            for (int i : c.faders)
                faded->setParameter(i, 1.0);
            EXPECT_EQ(play(*plain, c.notes, 4000), play(*faded, c.notes, 4000));
        }
}

TEST(EngineIncidentals, ContactGapGlideAndSympathyAct)
{
    // Contact: the mallet starts away from the surface and makes approach noise.
    auto e = makeEngine(spreadTable(64));
    e->setParameter(EngineParam::inc, 1.0);
    e->setParameter(EngineParam::iContact, 1.0);
    e->noteOn(60, 1.0);
    EXPECT_DOUBLE_EQ(e->state().voices[0].mGap, 0.003);
    EXPECT_DOUBLE_EQ(e->state().voices[0].mx, -0.003);

    // Glide: up to 1 + 0.216 with lvGlide 6 and Es >= 3.
    e->setParameter(EngineParam::iGlide, 1.0);
    Render r;
    r.run(*e, 1024); // the mallet lands after about 3 ms
    EXPECT_GT(e->state().voices[0].glide, 1.0);
    EXPECT_LT(e->state().voices[0].glide, 1.216);
    EngineTestAccess::state(*e).voices[0].Es = 4.0;
    const double w0 = e->state().voices[0].w0;
    r.run(*e, 1);
    EXPECT_NEAR(e->state().voices[0].glide, 1.216, 1e-15);
    EXPECT_GT(e->state().voices[0].w0, w0); // coefficients follow the glide

    // Sympathy: two voices pull each other once both were active in a slice.
    auto alone = makeEngine(spreadTable(64));
    auto coupled = makeEngine(spreadTable(64));
    coupled->setParameter(EngineParam::inc, 1.0);
    coupled->setParameter(EngineParam::iSymp, 1.0);
    EXPECT_NE(play(*alone, {48, 55}, 1000), play(*coupled, {48, 55}, 1000));
}

TEST(EngineIncidentals, MountKnocksAreHeardOnlyWithTheMountFader)
{
    for (double iMount : {0.0, 1.0})
    {
        auto e = makeEngine(spreadTable(64));
        e->setParameter(EngineParam::inc, 1.0);
        e->setParameter(EngineParam::iMount, iMount);
        EngineTestAccess::train(*e, 3, 0.012, 0.5); // no voice at all
        Render r;
        double peak = 0.0, tail = 0.0;
        r.run(*e, 4800, 128,
              [&](int n)
              {
                  for (int i = 0; i < n; ++i)
                      peak = std::max(peak, std::fabs(r.left[i]));
              });
        r.run(*e, 4 * 48000);
        r.run(*e, 128, 128,
              [&](int n)
              {
                  for (int i = 0; i < n; ++i)
                      tail = std::max(tail, std::fabs(r.left[i]));
              });
        if (iMount == 0.0)
        {
            EXPECT_EQ(peak, 0.0);
        }
        else
        {
            EXPECT_GT(peak, 1e-4);
            EXPECT_LT(tail, 1e-12); // rung out
        }
    }
}

namespace
{

// Sixteen harmonic partials: an octave or a fifth above a note shares its partials.
ModeTable harmonicTable()
{
    ModeTable t;
    for (int k = 0; k < M; ++k)
    {
        const bool used = k < 16;
        t.ratio[k] = used ? static_cast<float>(k + 1) : 1.0f;
        t.strikeGain[k] = used ? static_cast<float>(0.5 / std::sqrt(k + 1.0)) : 0.0f;
        t.leftGain[k] = t.rightGain[k] = used ? 0.1f : 0.0f;
    }
    return t;
}

std::unique_ptr<Engine> sympathyEngine(double iSymp, double material, double decay)
{
    auto e = makeEngine(harmonicTable());
    e->setParameter(EngineParam::material, material);
    e->setParameter(EngineParam::decay, decay);
    e->setParameter(EngineParam::inc, 1.0);
    e->setParameter(EngineParam::iSymp, iSymp);
    return e;
}

double renderEnergy(Engine& e, int samples)
{
    Render r;
    double sum = 0.0;
    r.run(e, samples, 100,
          [&](int n)
          {
              for (int i = 0; i < n; ++i)
                  sum += r.left[i] * r.left[i] + r.right[i] * r.right[i];
          });
    return sum;
}

double db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

} // namespace

// Sympathy moves energy into the partials a sounding note shares with
// another, and takes none from a note by its own motion: a chord is as loud as
// its notes, whatever the fader.
TEST(EngineIncidentals, SympathyFeedsSharedPartialsWithoutChokingAChord)
{
    // A C3 touched softly and held gains energy when its octave or its fifth
    // is struck, most of all in the partials the two share.
    for (int other : {60, 55})
    {
        double held[2], shared[2];
        const int every = other == 60 ? 2 : 3;
        for (int s = 0; s < 2; ++s)
        {
            auto e = sympathyEngine(s, 1, 0.5); // steel
            e->noteOn(48, 0.05);                // touched, barely sounding
            Render r;
            r.run(*e, 12000);
            e->noteOn(other, 0.9);
            r.run(*e, 48000);
            ASSERT_EQ(e->state().voices[0].note, 48);
            const Voice& v = e->state().voices[0];
            held[s] = v.E;
            shared[s] = 0.0;
            for (int k = every - 1; k < 16; k += every)
                shared[s] += v.x[k] * v.x[k] + v.y[k] * v.y[k];
        }
        // Measured: +19 dB (octave) and +7.6 dB (fifth, 2 cents off in equal temperament).
        EXPECT_GT(db(held[1] / held[0]), 4.0) << "struck " << other;
        EXPECT_GT(db(shared[1] / shared[0]), 10.0) << "struck " << other;
    }

    // A four-note chord against the sum of its notes, over 1.5 s.
    const int chord[] = {60, 64, 67, 72};
    for (double iSymp : {0.25, 0.5, 1.0})
        for (double material : {1.0, 9.0}) // steel, gut
        {
            auto together = sympathyEngine(iSymp, material, 0.5);
            for (int note : chord)
                together->noteOn(note, 0.7);
            const double a = renderEnergy(*together, 72000);
            // The sum of the notes alone: the same voices without coupling.
            auto apart = sympathyEngine(0.0, material, 0.5);
            for (int note : chord)
                apart->noteOn(note, 0.7);
            const double b = renderEnergy(*apart, 72000);
            EXPECT_LT(std::fabs(db(a / b)), 3.0) << "sympathy " << iSymp << " material " << material;
        }
}

// Sixteen voices struck on one note ring on the least damped material with
// the fader at full: the coupling never feeds the common motion faster than
// it decays.
TEST(EngineIncidentals, SympathyIsStableForUnisons)
{
    auto e = sympathyEngine(1.0, 11, 1.0); // aether, longest decay
    for (int i = 0; i < NV; ++i)
    {
        e->noteOn(40 + i, 1.0);
        Voice& v = EngineTestAccess::state(*e).voices[i];
        v.f0 = v.fT = 130.8; // all on one pitch, as re-struck notes in mono play could be
        v.fresh = true;
    }
    Render r;
    r.run(*e, 4800);
    double first = 0.0;
    for (const auto& v : e->state().voices)
        first += v.E;
    double peak = first;
    for (int s = 0; s < 40; ++s)
    {
        r.run(*e, 4800);
        double sum = 0.0;
        for (const auto& v : e->state().voices)
            sum += v.E;
        peak = std::max(peak, sum);
    }
    EXPECT_LE(peak, first);
}
