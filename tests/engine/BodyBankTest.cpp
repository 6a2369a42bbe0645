/*
 * Checks the body resonator bank: bodyResonances lists each body type's resonances (frequency, Q,
 * raw gain), designBody turns them into one band-pass biquad per resonance for a sample rate, and
 * runBody runs those filters in parallel on each channel. The design tests read each filter's
 * coefficients back through recover and compare the centre frequency and Q with the listed
 * resonances. The run tests check that states carry across calls, that outputs are overwritten
 * rather than added to, and when the pass is skipped.
 */
#include "BodyBank.h"
#include "BodySpecs.h"
#include "MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace qor;

namespace
{

// Centre frequency, Q and peak gain recovered from a band-pass filter's coefficients.
struct Recovered
{
    double frequency, q, peak;
};

// Inverts the band-pass form b0 = alpha / (1 + alpha), b1 = 0, b2 = -b0, a1 = -2 cos w / (1 +
// alpha). Then Q follows from alpha = sin w / (2 Q).
Recovered recover(const BodyFilter& f, double sampleRate)
{
    // Since 1 - b0 = 1 / (1 + alpha), b0 / (1 - b0) gives alpha back: b0 = 0.2 gives alpha 0.25.
    const double alpha = f.b0 / (1 - f.b0);
    const double w = std::acos(-f.a1 * (1 + alpha) / 2);
    const std::complex<double> z1 = std::polar(1.0, -w);
    // z1 stands for z^-1 at the centre, so |h| is the gain at the peak.
    const std::complex<double> h = (f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1);
    // w / PI * sampleRate / 2 is w * fs / (2 pi): w = pi / 2 at 48 kHz gives 12 kHz.
    return {w / PI * sampleRate / 2, std::sin(w) / (2 * alpha), std::abs(h)};
}

} // namespace

TEST(BodyBank, ResonancesOfTheWorkedBodies)
{
    BodyResonance r[MAX_BODY_FILTERS];

    // The counts and seven-digit values fix how resonances are generated for these types; any
    // change to that generation breaks them.
    ASSERT_EQ(bodyResonances(1, r), 14); // "Wood Frame"
    EXPECT_NEAR(r[0].frequency, 269.0492482, 1e-7);
    EXPECT_NEAR(r[0].q, 11.0086474, 1e-7);
    EXPECT_NEAR(r[0].rawGain, 0.5553687, 1e-7);
    EXPECT_NEAR(r[1].frequency, 314.0887187, 1e-7);

    // Box has a formant, so it comes first with its values given exactly, and the generated
    // resonances start at index 1.
    ASSERT_EQ(bodyResonances(2, r), 17); // "Box": the formant first
    EXPECT_EQ(r[0].frequency, 105.0);
    EXPECT_EQ(r[0].q, 5.0);
    EXPECT_EQ(r[0].rawGain, 1.6);
    EXPECT_NEAR(r[1].frequency, 119.9096029, 1e-7);

    ASSERT_EQ(bodyResonances(6, r), 24); // "Cave"
    EXPECT_NEAR(r[0].frequency, 43.4735657, 1e-7);
    EXPECT_NEAR(r[0].q, 50.1698047, 1e-7);

    // Every random resonance stays inside its band, rising with its index.
    for (int t = 1; t < NUM_BODIES; ++t)
    {
        const int n = bodyResonances(t, r);
        // A formant takes index 0, so the band and ordering checks start after it.
        const int first = BODIES[t].formant > 0 ? 1 : 0;
        ASSERT_EQ(n, BODIES[t].count + first) << BODIES[t].name;
        for (int i = first; i < n; ++i)
        {
            EXPECT_GT(r[i].frequency, BODIES[t].fLow);
            EXPECT_LT(r[i].frequency, BODIES[t].fHigh);
            if (i > first)
            {
                EXPECT_GT(r[i].frequency, r[i - 1].frequency) << BODIES[t].name << " " << i;
            }
        }
    }
}

TEST(BodyBank, DesignGivesUnitPeakBandPassesAtTheSameResonancesForEveryRate)
{
    BodyResonance r[MAX_BODY_FILTERS];
    for (int t = 1; t < NUM_BODIES; ++t)
    {
        const int n = bodyResonances(t, r);
        // Output scale shared by every filter of a body; n includes the formant.
        const double scale = 0.9 * std::sqrt(BODIES[t].q / n);
        for (double sampleRate : {44100.0, 48000.0})
        {
            BodyBank bank;
            designBody(bank, t, sampleRate);
            EXPECT_EQ(bank.type, t);
            ASSERT_EQ(bank.count, n);
            for (int i = 0; i < n; ++i)
            {
                const BodyFilter& f = bank.filters[i];
                const Recovered got = recover(f, sampleRate);
                EXPECT_NEAR(got.frequency, r[i].frequency, 1e-6 * r[i].frequency)
                    << BODIES[t].name << " " << i;
                EXPECT_NEAR(got.q, r[i].q, 1e-6 * r[i].q);
                EXPECT_NEAR(got.peak, 1.0, 1e-9);
                // A numerator b0 (1 - z^-2) has zeros at DC and Nyquist, which makes each filter a
                // band-pass.
                EXPECT_EQ(f.b1, 0.0);
                EXPECT_EQ(f.b2, -f.b0);
                EXPECT_DOUBLE_EQ(f.gain, r[i].rawGain * scale);
            }
        }
    }

    // The bank's output scale 0.9 * sqrt(q / n) of the worked examples.
    BodyBank wood, box;
    designBody(wood, 1, 48000);
    designBody(box, 2, 48000);
    bodyResonances(1, r);
    // Wood: 0.9 * sqrt(12 / 14) = 0.83324, so this value holds only with a body q of 12 over its
    // 14 filters.
    EXPECT_NEAR(wood.filters[0].gain / r[0].rawGain, 0.8332380897952963, 1e-15);
    // Box: 0.9 * sqrt(10 / 17) = 0.69027, with 17 filters counting the formant, whose raw gain is
    // 1.6.
    EXPECT_NEAR(box.filters[0].gain / 1.6, 0.6902684899626333, 1e-15);
}

TEST(BodyBank, ResonancesAtOrAboveNyquistAreSilentAndTheirNeighboursKeepTheirs)
{
    // "Metal Tank" reaches 6 kHz: at 8 kHz its upper resonances lie at or above 4 kHz.
    BodyResonance r[MAX_BODY_FILTERS];
    const int n = bodyResonances(5, r);
    BodyBank bank;
    // At 8 kHz the Nyquist frequency is 4 kHz.
    designBody(bank, 5, 8000);
    ASSERT_EQ(bank.count, n);
    int silent = 0;
    for (int i = 0; i < n; ++i)
    {
        const BodyFilter& f = bank.filters[i];
        // A resonance at or above Nyquist gets all-zero coefficients but keeps its slot and a
        // positive gain, so later filters stay aligned with r.
        if (r[i].frequency >= 4000)
        {
            ++silent;
            EXPECT_EQ(f.b0, 0.0);
            EXPECT_EQ(f.b2, 0.0);
            EXPECT_EQ(f.a1, 0.0);
            EXPECT_EQ(f.a2, 0.0);
        }
        else
        {
            EXPECT_NEAR(recover(f, 8000).frequency, r[i].frequency, 1e-6 * r[i].frequency);
        }
        EXPECT_GT(f.gain, 0.0);
    }
    EXPECT_GT(silent, 0);
    // Both branches must be taken for the test to mean anything.
    EXPECT_LT(silent, n);
}

TEST(BodyBank, NoneAndUnknownTypesGiveAnEmptyBankThatRemembersTheType)
{
    BodyBank bank;
    EXPECT_EQ(bank.type, -1);
    for (int type : {0, 7, -3, 100})
    {
        // Designing Box first shows that each empty design drops the previous filters rather than
        // leaving them counted.
        designBody(bank, 2, 48000);
        designBody(bank, type, 48000);
        EXPECT_EQ(bank.count, 0) << type;
        EXPECT_EQ(bank.type, type);
    }
}

TEST(BodyBank, PassRunsTheFiltersInParallelOnEachChannel)
{
    // Hand-made filters: (1 + 0.5 z^-2) / (1 + 0.25 z^-1 + 0.125 z^-2) has the impulse
    // response 1, -0.25, 0.4375, -0.078125; the second filter is a plain gain.
    BodyBank bank;
    bank.count = 2;
    // Initializers follow b0, b1, b2, a1, a2, gain, then four states starting at zero.
    bank.filters[0] = {1, 0, 0.5, 0.25, 0.125, 2, 0, 0, 0, 0};
    bank.filters[1] = {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0};
    SmoothedGain bodyGain;

    const double inL[4] = {1, 0, 0, 0};
    const double inR[4] = {0, 0, 0, 2};
    // Starting outputs at 9 shows that runBody overwrites them rather than adding to them.
    double outL[4] = {9, 9, 9, 9}, outR[4] = {9, 9, 9, 9};
    // Two sub-blocks of 2: the states carry over.
    runBody(bank, 2, bodyGain, inL, inR, outL, outR, 2);
    // The left input is zero here, so outL[2] and outL[3] come only from the states left by the
    // first call.
    runBody(bank, 2, bodyGain, inL + 2, inR + 2, outL + 2, outR + 2, 2);

    // Filter 0 gives its impulse response times gain 2; filter 1 adds 0.5 only at the impulse.
    const double expectL[4] = {2 * 1 + 0.5, 2 * -0.25, 2 * 0.4375, 2 * -0.078125};
    for (int j = 0; j < 4; ++j)
        EXPECT_DOUBLE_EQ(outL[j], expectL[j]) << j;
    EXPECT_EQ(outR[0], 0.0);
    EXPECT_EQ(outR[1], 0.0);
    EXPECT_EQ(outR[2], 0.0);
    // The right impulse of 2 arrives at sample 3: 2 * 2 from filter 0's first tap plus 0.5 * 2
    // from the plain gain.
    EXPECT_DOUBLE_EQ(outR[3], 2 * 2 + 0.5 * 2);
}

TEST(BodyBank, PassIsSkippedWhileTheBodyIsOffAndSilent)
{
    BodyBank bank;
    designBody(bank, 2, 48000);
    std::vector<double> in(64, 0.0), outL(64, 5.0), outR(64, 5.0);
    in[0] = 1.0;

    struct Case
    {
        int body;
        double current, target;
        bool runs;
    };
    // With body 0 the pass runs only while the gain moves enough or is still audible: target
    // 0.5e-7 is skipped, 2e-7 runs, a steady 2e-6 runs; a selected body runs even at zero gain.
    const Case cases[] = {
        {0, 0.0, 0.0, false},  {0, 0.0, 0.5e-7, false}, {0, 0.0, 2e-7, true}, // gain still moving
        {0, 2e-6, 2e-6, true},                                                // gain still audible
        {2, 0.0, 0.0, true},                                                  // body selected
    };
    for (const Case& c : cases)
    {
        // Redesigning clears the states, so zL1 shows whether this case ran.
        designBody(bank, 2, 48000);
        SmoothedGain g{c.current, c.target, 0.001};
        runBody(bank, c.body, g, in.data(), in.data(), outL.data(), outR.data(), 64);
        // A skipped pass writes zeros and leaves the states untouched.
        EXPECT_EQ(outL[0] != 0.0, c.runs) << c.body << " " << c.current << " " << c.target;
        EXPECT_EQ(bank.filters[0].zL1 != 0.0, c.runs);
        for (int j = 1; j < 64 && !c.runs; ++j)
        {
            EXPECT_EQ(outL[j] + outR[j], 0.0);
        }
    }

    // "None": the pass only clears the body signal.
    designBody(bank, 0, 48000);
    outL.assign(64, 5.0);
    outR.assign(64, 5.0);
    // None gives an empty bank, so even at full gain the output is only cleared.
    runBody(bank, 0, SmoothedGain{1.0, 1.0, 0.001}, in.data(), in.data(), outL.data(), outR.data(), 64);
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(outL[j] + outR[j], 0.0);
}

TEST(BodyBank, DesignRestartsTheStatesFromSilence)
{
    BodyBank bank;
    designBody(bank, 3, 48000);
    std::vector<double> in(32, 0.3), outL(32), outR(32);
    runBody(bank, 3, SmoothedGain{}, in.data(), in.data(), outL.data(), outR.data(), 32);
    ASSERT_NE(bank.filters[0].zR2, 0.0);
    // Designing again, even the same type and rate, zeroes every state, so no old ringing carries
    // into the new design.
    designBody(bank, 3, 48000);
    for (int i = 0; i < bank.count; ++i)
    {
        const BodyFilter& f = bank.filters[i];
        EXPECT_EQ(f.zL1 + f.zL2 + f.zR1 + f.zR2, 0.0);
    }
}
