#include "EngineFixtures.h"
#include "MathConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{

// Ring time of Steel at "decay" 0.5 (mDecay 5 s, hf 0.55).
double steelRingTime(double f)
{
    const double xi = std::pow(f / 500.0, -0.55);
    return 5.0 * 3.0 * xi / (2.0 + xi);
}

double magnitudeAt(const std::vector<double>& s, double f, double fs)
{
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
        acc += s[i] * std::polar(1.0, -2.0 * PI * f * i / fs);
    return std::abs(acc);
}

} // namespace

TEST(EnginePhysics, OneSlotDecaysAtItsPoleRadiusAndPeaksAtItsFrequency)
{
    auto e = makeEngine(oneSlotTable(1.37f));
    e->setParameter(EngineParam::hard, 1.0); // hard mallet, no arm push
    e->noteOn(69, 0.8);
    const double f = 440.0 * 1.37f;
    const double r = std::exp(-6.908 / steelRingTime(f) / 48000.0);

    Render rd;
    std::vector<double> out;
    rd.run(*e, 4800, 128, [&](int n) { out.insert(out.end(), rd.left, rd.left + n); });
    ASSERT_EQ(e->state().voices[0].ex, Excitation::none) << "mallet gone after 0.1 s";

    // Free ringing: the energy falls by exactly r^2 per sample.
    for (int s = 0; s < 20; ++s)
    {
        const double before = e->state().voices[0].E;
        rd.run(*e, 128);
        EXPECT_NEAR(e->state().voices[0].E / before, std::pow(r, 256), 1e-12);
    }

    double best = 0.0, bestF = 0.0;
    for (double g = 50.0; g < 5000.0; g += 10.0)
    {
        const double m = magnitudeAt(out, g, 48000.0);
        if (m > best)
        {
            best = m;
            bestF = g;
        }
    }
    EXPECT_NEAR(bestF, f, 10.0);
}

TEST(EnginePhysics, SlotsAtOrAboveTheLimitOrBelowTenHertzStaySilent)
{
    ModeTable t = oneSlotTable(49.5f, 0.5f); // 21780 Hz at A4: above 0.45 * 48 kHz
    t.ratio[1] = 0.02f;                      // 8.8 Hz
    t.ratio[2] = 49.0f;                      // 21560 Hz: sounds
    t.ratio[3] = 0.025f;                     // 11 Hz: sounds
    for (int k = 1; k < 4; ++k)
    {
        t.strikeGain[k] = 0.5f;
        t.leftGain[k] = t.rightGain[k] = 0.2f;
    }
    auto e = makeEngine(t);
    for (int exciter = 0; exciter < Exciter::count; ++exciter)
    {
        e->setParameter(EngineParam::exciter, exciter);
        e->noteOn(69, 1.0);
        Render r;
        r.run(*e, 512, 64,
              [&](int)
              {
                  const Voice& v = e->state().voices[0];
                  for (int k : {0, 1})
                  {
                      EXPECT_EQ(v.a[k], 0.0);
                      EXPECT_EQ(v.b[k], 0.0);
                      EXPECT_EQ(v.x[k], 0.0);
                      EXPECT_EQ(v.y[k], 0.0);
                  }
              });
        EXPECT_NE(e->state().voices[0].x[2], 0.0);
        EXPECT_NE(e->state().voices[0].x[3], 0.0);
        e->panic();
    }

    // With only silent slots the output is exactly silent.
    t.strikeGain[2] = t.strikeGain[3] = t.leftGain[2] = t.leftGain[3] = t.rightGain[2] = t.rightGain[3] =
        0.0f;
    auto s = makeEngine(t);
    s->noteOn(69, 1.0);
    Render r;
    r.run(*s, 2048, 128,
          [&](int n)
          {
              for (int i = 0; i < n; ++i)
                  ASSERT_EQ(r.left[i], 0.0);
          });
}

TEST(EnginePhysics, RingTimeLawAndClamps)
{
    struct Case
    {
        double mDecay, mHf, ratio, T; // fundamental 500 Hz
    };
    const Case cases[] = {
        {5.0, 0.55, 1.0, 5.0},                   // mDecay at 500 Hz
        {5.0, 0.55, 4.0, steelRingTime(2000.0)}, // falls with frequency
        {1000.0, 0.5, 1.0, 200.0},               // upper clamp
        {1e-4, 0.5, 1.0, 0.004},                 // lower clamp
        {6.0, -0.9, 10.0, 6.0 * 3.0 * std::pow(10.0, 0.9) / (2.0 + std::pow(10.0, 0.9))}, // rises
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mDecay " << c.mDecay << ", mHf " << c.mHf << ", ratio " << c.ratio);
        auto e = makeEngine(oneSlotTable(static_cast<float>(c.ratio)));
        EngineState& s = EngineTestAccess::state(*e);
        s.mDecay = c.mDecay;
        s.mHf = c.mHf;
        Voice& v = s.voices[0];
        v.f0 = 500.0;
        for (double d : {0.0, 1.0})
        {
            v.d = d; // the damper adds 120 d^2 per second
            EngineTestAccess::updateVoice(*e, v);
            EXPECT_NEAR(std::hypot(v.a[0], v.b[0]), std::exp(-(6.908 / c.T + 120.0 * d * d) / 48000.0), 1e-15)
                << c.mDecay << " " << c.mHf << " " << c.ratio;
            EXPECT_NEAR(std::atan2(v.b[0], v.a[0]), 2.0 * PI * 500.0 * c.ratio / 48000.0, 1e-12);
        }
    }
}

TEST(EnginePhysics, MaterialDecayAndBendRecomputeEveryVoice)
{
    auto e = makeEngine(spreadTable(16));
    e->noteOn(60, 0.5);
    e->noteOn(64, 0.5);
    Render r;
    r.run(*e, 128);
    const double radius0 = std::hypot(e->state().voices[1].a[3], e->state().voices[1].b[3]);

    e->setParameter(EngineParam::decay, 0.9); // longer decay
    r.run(*e, 1);
    EXPECT_DOUBLE_EQ(e->state().mDecay, 5.0 * std::pow(4.0, 0.8));
    EXPECT_GT(std::hypot(e->state().voices[1].a[3], e->state().voices[1].b[3]), radius0);
    const double a1 = e->state().voices[1].a[3];

    e->bend(2.0);
    EXPECT_DOUBLE_EQ(e->state().bendMul, std::pow(2.0, 2.0 / 12.0));
    r.run(*e, 1);
    EXPECT_NEAR(e->state().voices[0].w0,
                2.0 * PI * 440.0 * std::pow(2.0, -9.0 / 12.0) * e->state().bendMul / 48000.0, 1e-15);
    EXPECT_NE(e->state().voices[1].a[3], a1);

    // A material takes effect at the next control point (each 128 samples).
    const double hf0 = e->state().mHf;
    e->setParameter(EngineParam::material, 12.4); // rounds to Inverse
    r.run(*e, 126);
    EXPECT_EQ(e->state().mHf, hf0);
    r.run(*e, 1);
    EXPECT_EQ(e->state().mHf, -0.9);
    e->setParameter(EngineParam::material, 40.0); // clamped to the last row
    r.run(*e, 128);
    EXPECT_EQ(e->state().mHf, -0.9);
}

TEST(EnginePhysics, FirstTableAtOnceLaterTablesMorph)
{
    auto e = makeEngine(spreadTable(40));
    EXPECT_TRUE(e->state().hasTable);
    EXPECT_FALSE(e->state().morph);
    EXPECT_EQ(e->state().nSlots, 40);
    EXPECT_DOUBLE_EQ(e->state().ratio[5], spreadTable(40).ratio[5]);
    EXPECT_DOUBLE_EQ(e->state().gd[5], e->state().gi[5] / e->state().ratio[5]);

    ModeTable next = spreadTable(10);
    next.ratio[5] = 9.0f;
    next.strange = 0.9;
    e->setTable(next);
    EXPECT_TRUE(e->state().morph);
    EXPECT_EQ(e->state().nSlots, 40);
    EXPECT_EQ(e->state().tSlots, 40); // slots still sounding in the current table count
    EXPECT_EQ(e->state().strange, 0.9);

    // 20 % of the way per control period (128 samples at 48 kHz), taken at
    // control points only, whatever the slices.
    const double r0 = e->state().ratio[5];
    Render r;
    r.run(*e, 1);
    EXPECT_EQ(e->state().ratio[5], r0 + 0.2 * (9.0 - r0));
    const double r1 = e->state().ratio[5];
    r.run(*e, 127, 16);
    EXPECT_EQ(e->state().ratio[5], r1);
    r.run(*e, 1);
    EXPECT_EQ(e->state().ratio[5], r1 + 0.2 * (9.0 - r1));
    int slices = 2;
    while (e->state().morph && slices < 1000)
    {
        r.run(*e, 128);
        ++slices;
    }
    EXPECT_FALSE(e->state().morph);
    EXPECT_EQ(e->state().ratio[5], 9.0);
    EXPECT_EQ(e->state().gi[30], 0.0);
    EXPECT_GT(slices, 60);
    EXPECT_LT(slices, 100);

    // Taken again once the old slots are silent: the count shrinks when that morph ends.
    e->setTable(next);
    EXPECT_EQ(e->state().tSlots, 10);
    EXPECT_EQ(e->state().nSlots, 40);
    r.run(*e, 128);
    EXPECT_FALSE(e->state().morph);
    EXPECT_EQ(e->state().nSlots, 10);

    // A reset empties the table; the next one is taken at once again.
    e->reset(48000.0);
    EXPECT_FALSE(e->state().hasTable);
    e->setTable(next);
    EXPECT_FALSE(e->state().morph);
    EXPECT_EQ(e->state().nSlots, 10);
}

TEST(EnginePhysics, ExcitersStartAndEnd)
{
    // Pluck: the pick click fires once, pTb samples after the strike.
    {
        auto e = makeEngine(spreadTable(16));
        e->setParameter(EngineParam::exciter, Exciter::pluck);
        e->noteOn(60, 1.0);
        const Voice& v = e->state().voices[0];
        EXPECT_EQ(v.pTb, 216); // 0.03 * fs * 0.15^velocity
        Render r;
        int clickStart = -1, sample = 0;
        r.run(*e, 48000, 1,
              [&](int)
              {
                  if (v.pkOn && clickStart < 0)
                      clickStart = sample;
                  ++sample;
              });
        EXPECT_EQ(clickStart, 216);
        EXPECT_EQ(v.ex, Excitation::none);
        EXPECT_FALSE(v.pkOn);
    }
    // Mallet: gone after at most 0.3 s even when the arm keeps pushing.
    {
        auto e = makeEngine(spreadTable(16));
        e->setParameter(EngineParam::hard, 0.0);
        e->noteOn(60, 1.0);
        Render r;
        r.run(*e, static_cast<int>(0.3 * 48000) + 2, 1);
        EXPECT_EQ(e->state().voices[0].ex, Excitation::none);
    }
    // Bow: sounds while held, fades with 50 ms after the key-up, then stops.
    {
        auto e = makeEngine(spreadTable(16));
        e->setParameter(EngineParam::exciter, Exciter::bow);
        e->noteOn(60, 0.7);
        Render r;
        r.run(*e, 48000);
        EXPECT_EQ(e->state().voices[0].ex, Excitation::bow);
        EXPECT_NEAR(e->state().voices[0].bEnv, 1.0, 1e-6);
        EXPECT_GT(e->state().voices[0].E, 1e-6);
        e->noteOff(60, 0.5);
        r.run(*e, static_cast<int>(0.05 * 48000 * std::log(1000.0)) - 200);
        EXPECT_EQ(e->state().voices[0].ex, Excitation::bow);
        r.run(*e, 400);
        EXPECT_EQ(e->state().voices[0].ex, Excitation::none);
        EXPECT_EQ(e->state().voices[0].bEnv, 0.0);
    }
}

// A bow slower than the friction curve's peak would only drag the strike
// point along and never speak. A soft bow plays the stroke of the knee
// velocity at a smaller size instead: the same motion scaled by the velocity
// over the knee's, bow noise and Glide included (Glide reads a bowed voice's
// energy in units of its stroke's, so the held pitch is the knee's). A hard
// stroke is not a scaled copy, but Glide holds its pitch near the knee's too.
TEST(EnginePhysics, ASoftBowPlaysTheKneesStrokeScaled)
{
    constexpr double knee = 0.625;
    ModeTable harmonic; // twelve harmonic partials, as a string's
    for (int k = 0; k < M; ++k)
    {
        harmonic.ratio[k] = k < 12 ? static_cast<float>(k + 1) : 1.0f;
        harmonic.strikeGain[k] = k < 12 ? static_cast<float>(0.5 / std::sqrt(k + 1.0)) : 0.0f;
        harmonic.leftGain[k] = harmonic.rightGain[k] = k < 12 ? 0.1f : 0.0f;
    }
    auto bowed = [&](double velocity)
    {
        auto e = makeEngine(harmonic);
        e->setParameter(EngineParam::exciter, Exciter::bow);
        e->setParameter(EngineParam::inc, 1.0);
        e->setParameter(EngineParam::iContact, 0.1); // pressure and rosin noise
        e->setParameter(EngineParam::iGlide, 0.5);
        e->noteOn(48, velocity);
        Render r;
        r.run(*e, 24000);
        return e;
    };
    const auto loud = bowed(knee);
    const Voice& k = loud->state().voices[0];
    EXPECT_GT(k.E, 1e-3) << "the knee's stroke speaks";
    for (double velocity : {0.3, 0.05})
    {
        const auto soft = bowed(velocity);
        const Voice& v = soft->state().voices[0];
        const double scale = velocity / knee;
        double worst = 0.0, peak = 0.0;
        for (int s = 0; s < 12; ++s)
        {
            worst = std::max({worst, std::fabs(v.x[s] - scale * k.x[s]), std::fabs(v.y[s] - scale * k.y[s])});
            peak = std::max({peak, std::fabs(k.x[s]), std::fabs(k.y[s])});
        }
        EXPECT_LT(worst, 1e-9 * peak) << "velocity " << velocity;
    }
    const auto hard = bowed(0.95);
    const double rise = k.glide - 1.0, hardRise = hard->state().voices[0].glide - 1.0;
    EXPECT_GT(rise, 0.005) << "Glide raises the held pitch";
    EXPECT_NEAR(hardRise, rise, 0.25 * rise) << "a hard stroke's pitch, glide " << hardRise + 1.0;
}

TEST(EnginePhysics, EnergyIsCappedAndRunawayVoicesAreSilenced)
{
    auto e = makeEngine(spreadTable(16));
    e->noteOn(60, 0.5);
    Render r;
    r.run(*e, 128);
    Voice& v = EngineTestAccess::state(*e).voices[0];
    for (int k = 0; k < 16; ++k)
        v.x[k] *= 1e3;
    r.run(*e, 128);
    EXPECT_EQ(v.E, 30.0);
    double sum = 0.0;
    for (int k = 0; k < M; ++k)
        sum += v.x[k] * v.x[k] + v.y[k] * v.y[k];
    EXPECT_NEAR(sum, 30.0, 1e-9);

    // A non-finite state is silenced; the slice's output and the mount stay finite.
    e->noteOn(64, 0.5);
    e->setParameter(EngineParam::inc, 1.0);
    e->setParameter(EngineParam::iMount, 1.0); // mount audible
    e->setParameter(EngineParam::iSymp, 1.0);  // sympathy reads the bus
    r.run(*e, 64);
    v.x[3] = std::numeric_limits<double>::quiet_NaN();
    r.run(*e, 128, 128,
          [&](int n)
          {
              for (int i = 0; i < n; ++i)
              {
                  ASSERT_TRUE(std::isfinite(r.left[i]));
                  ASSERT_TRUE(std::isfinite(r.right[i]));
              }
          });
    EXPECT_EQ(v.E, 0.0);
    EXPECT_EQ(v.x[3], 0.0);
    for (int m = 0; m < MOUNT_MODES; ++m)
        EXPECT_TRUE(std::isfinite(e->state().mX[m]) && std::isfinite(e->state().mY[m]));
    r.run(*e, 256);
    EXPECT_TRUE(std::isfinite(e->state().voices[1].E));
    EXPECT_GT(e->state().voices[1].E, 0.0) << "the other voice keeps sounding";
}
