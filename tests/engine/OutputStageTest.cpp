/*
 * Exercises the output path at 48 kHz: OutputLimiter's knee, make-up and arcsine-domain gain
 * follower, OutputGains smoothing, the width and pan laws, and runOutputStage, which ends in a
 * clip and the saturated() curve. The Stage fixture designs the limiter and prepares the gains
 * once. Its run method then feeds constant samples, so the settled output can be compared with
 * closed-form values.
 */
#include "OutputStage.h"
#include "MathConstants.h"
#include "OutputLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qor;

namespace
{

// Reference for the stage's final curve: tanh(1.2 x) / tanh(1.2) maps 1 to exactly 1. For example,
// 0.7166907, which is level 1.0 at its settled gain, gives 0.6963 / 0.8337 ≈ 0.8352.
double saturated(double x)
{
    return std::tanh(1.2 * x) / std::tanh(1.2);
}

// Output path prepared at 48 kHz with settled gains: close microphone at 1, width and pan
// neutral, volume 1.
struct Stage
{
    OutputGains gains;
    OutputLimiter limiter;

    // Width and pan 0.5 are neutral. Volume and close of sqrt(0.5) give targets of 1, where 0.5
    // gives 0.5, as PrepareStartsEveryGainAtItsTarget shows.
    Stage(double width = 0.5, double pan = 0.5)
    {
        limiter.design(48000);
        gains.prepare(48000, 0, 0.0, std::sqrt(0.5), std::sqrt(0.5), width, pan);
    }

    // Runs n samples of constant mix (l, r) and returns the last output pair.
    std::pair<double, double> run(float l, float r, int n, const float* wet = nullptr)
    {
        std::vector<float> mixL(n, l), mixR(n, r), outL(n), outR(n);
        double peak = 0;
        runOutputStage(gains, limiter, mixL.data(), mixR.data(), wet, wet, outL.data(), outR.data(), 0, n,
                       peak);
        return {outL[n - 1], outR[n - 1]};
    }
};

} // namespace

// Only the rate-independent values are checked at each rate: knee, make-up, threshold and start
// state. The threshold of −12 dB is about 0.2512 and the knee top of −4 dB about 0.6310. The
// attack and release coefficients are checked once, at 48 kHz.
TEST(OutputLimiter, DesignFindsTheKneeAndMakeupAtEveryRate)
{
    for (double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        OutputLimiter lim;
        lim.design(sampleRate);
        EXPECT_NEAR(lim.kneeCurve, 5.896519603582742, 1e-15);
        EXPECT_NEAR(lim.kneeTopOutDb, -7.900079493138001, 1e-15);
        EXPECT_NEAR(lim.makeup, 1.6481714419255677, 1e-15);
        EXPECT_NEAR(lim.threshold, std::pow(10.0, -12.0 / 20), 1e-16);
        EXPECT_NEAR(lim.kneeTop, std::pow(10.0, -4.0 / 20), 1e-16);
        EXPECT_EQ(lim.gainState, 1.0);
    }

    OutputLimiter lim;
    lim.design(48000);
    EXPECT_NEAR(lim.attackCoef, 0.0103626, 1e-7);
    EXPECT_NEAR(lim.releaseCoef, 8.332986e-5, 1e-11);

    // The knee is continuous at both ends and meets the 6:1 line there with its slope.
    const double below = lim.threshold * (1 - 1e-12), above = lim.kneeTop * (1 + 1e-12);
    EXPECT_NEAR(lim.targetFactor(below), lim.targetFactor(lim.threshold), 1e-9);
    EXPECT_NEAR(lim.targetFactor(above), lim.targetFactor(lim.kneeTop * (1 - 1e-12)), 1e-9);
}

// 0.1 is below the threshold, so its gain is the full make-up. Level 4.0 settles at 0.2257434, and
// 4.0 × 0.2257434 ≈ 0.903 saturates to about 0.9531.
TEST(OutputLimiter, SteadyStateGainsAndOutputs)
{
    struct Case
    {
        double level, gain, afterSaturation;
    };
    const Case cases[] = {
        {0.1, 1.6481714, saturated(0.1 * 1.6481714)},
        {0.4, 1.4432142, saturated(0.4 * 1.4432142)},
        {1.0, 0.7166907, 0.8352050},
        {4.0, 0.2257434, 0.9530549},
    };
    for (const Case& c : cases)
    {
        OutputLimiter lim;
        lim.design(48000);
        EXPECT_NEAR(lim.targetFactor(c.level) * lim.makeup, c.gain, 1e-7) << c.level;

        Stage stage;
        const auto out = stage.run(static_cast<float>(c.level), static_cast<float>(c.level), 20000);
        EXPECT_NEAR(out.first, c.afterSaturation, 1e-6) << c.level;
        EXPECT_NEAR(out.second, c.afterSaturation, 1e-6) << c.level;
    }

    OutputLimiter lim;
    lim.design(48000);
    // Levels at or below 1e-4, silence included, get no reduction;
    // CloseGainScalesOnlyTheDirectSignal relies on this.
    EXPECT_EQ(lim.targetFactor(1e-4), 1.0);
    EXPECT_EQ(lim.targetFactor(0.0), 1.0);
}

TEST(OutputLimiter, FallsWithTheAttackAndRisesWithTheReleaseInTheArcsineDomain)
{
    OutputLimiter lim;
    lim.design(48000);

    // nextGain maps the target t to s = asin(t)/(π/2). It moves gainState toward s by attackCoef
    // when falling and by releaseCoef when rising, and returns sin(gainState·π/2)·makeup. From the
    // designed state 1, one step gives 1 + (s − 1)·attackCoef.
    const double target = lim.targetFactor(4.0);
    const double s = std::asin(target) / (PI / 2);
    const double gain = lim.nextGain(target);
    EXPECT_DOUBLE_EQ(lim.gainState, 1 + (s - 1) * lim.attackCoef);
    EXPECT_DOUBLE_EQ(gain, std::sin(lim.gainState * PI / 2) * lim.makeup);

    // 5000 attack steps shrink the gap to s by a factor of (1 − 0.0103626)^5000 ≈ e^−52, far below
    // the 1e-12 tolerance.
    for (int i = 0; i < 5000; ++i)
        lim.nextGain(target);
    EXPECT_NEAR(lim.gainState, s, 1e-12);

    const double settled = lim.gainState;
    lim.nextGain(1.0);
    EXPECT_DOUBLE_EQ(lim.gainState, settled + (1 - settled) * lim.releaseCoef);
}

TEST(OutputGains, PrepareStartsEveryGainAtItsTarget)
{
    OutputGains g;
    // The width and pan arguments map to 2·width and 2·pan − 1: 0.25 gives widthAmount 0.5 and
    // 0.75 gives panPosition 0.5.
    g.prepare(48000, 2, 0.3, 0.5, 0.5, 0.25, 0.75); // "Box", bodyMix 0.3
    EXPECT_NEAR(g.dryGain.coef, 0.0010411, 1e-7);
    EXPECT_EQ(g.panPosition.coef, g.dryGain.coef);
    EXPECT_DOUBLE_EQ(g.dryGain.target, 0.835);
    EXPECT_DOUBLE_EQ(g.bodyGain.target, 0.66);
    EXPECT_EQ(g.volumeGain.target, 0.5);
    EXPECT_EQ(g.closeGain.target, 0.5);
    EXPECT_EQ(g.widthAmount.target, 0.5);
    EXPECT_EQ(g.panPosition.target, 0.5);
    for (const SmoothedGain* s :
         {&g.dryGain, &g.bodyGain, &g.volumeGain, &g.closeGain, &g.widthAmount, &g.panPosition})
        EXPECT_EQ(s->current, s->target);

    g.setTargets(0, 0.3, 0.5, 0.5, 0.25, 0.75); // "None"
    EXPECT_EQ(g.dryGain.target, 1.0);
    EXPECT_EQ(g.bodyGain.target, 0.0);
}

TEST(OutputStage, MixStepsTheGainsBeforeEachSample)
{
    OutputGains g;
    g.prepare(48000, 0, 0.3, 0.5, 0.0, 0.5, 0.5); // no body: dry 1, body 0
    g.setTargets(2, 0.3, 0.5, 0.0, 0.5, 0.5);
    const double renderL[2] = {0.5, 0.5}, renderR[2] = {-0.25, 0.0}, bodyL[2] = {0.1, 0.1},
                 bodyR[2] = {0.2, 0.0};
    float mixL[2], mixR[2];
    mixOutput(g, renderL, renderR, bodyL, bodyR, mixL, mixR, 2);

    // mixOutput steps every gain once before the first sample. So sample 0 already uses dry = 1 −
    // 0.165·c and body = 0.66·c, times volume 0.5, and after two samples dry has stepped twice.
    const double c = g.dryGain.coef;
    const double dry = 1 + (0.835 - 1) * c, body = 0.66 * c;
    EXPECT_EQ(mixL[0], static_cast<float>((0.5 * dry + 0.1 * body) * 0.5));
    EXPECT_EQ(mixR[0], static_cast<float>((-0.25 * dry + 0.2 * body) * 0.5));
    EXPECT_EQ(g.dryGain.current, dry + (0.835 - dry) * c);
}

// The cases fit L = m + a·d and R = m − a·d, with m = (l + r)/2, d = (l − r)/2 and a = 2·width.
// Here m = 0.3 and d = 0.5, so width 1 gives 1.3 and −0.7.
TEST(OutputStage, WidthTable)
{
    struct Case
    {
        double width, left, right;
    };
    const double l = 0.8, r = -0.2;
    const Case cases[] = {
        {0.5, l, r},
        {0.0, (l + r) / 2, (l + r) / 2},
        {1.0, 1.5 * l - 0.5 * r, 1.5 * r - 0.5 * l},
    };
    for (const Case& c : cases)
    {
        double left = l, right = r;
        applyWidth(2 * c.width, left, right);
        EXPECT_NEAR(left, c.left, 1e-15) << c.width;
        EXPECT_NEAR(right, c.right, 1e-15) << c.width;
    }
}

TEST(OutputStage, PanTable)
{
    struct Case
    {
        double pan, left, right;
    };
    // Pan 0 (argument −1) adds the right into the left and silences the right. At pan 0.25
    // (argument −0.5), about 0.7071 of the right joins the left and as much stays, giving 0.6586
    // and −0.1414 here.
    const double l = 0.8, r = -0.2;
    const Case cases[] = {
        {0.5, l, r},
        {0.0, l + r, 0.0},
        {1.0, 0.0, r + l},
        {0.25, l + 0.7071068 * r, 0.7071068 * r},
        {0.75, 0.7071068 * l, r + 0.7071068 * l},
    };
    for (const Case& c : cases)
    {
        double left = l, right = r;
        applyPan(2 * c.pan - 1, left, right);
        EXPECT_NEAR(left, c.left, 1e-7) << c.pan;
        EXPECT_NEAR(right, c.right, 1e-7) << c.pan;
    }
}

TEST(OutputStage, CloseGainScalesOnlyTheDirectSignal)
{
    // Quiet signals (peak below 1e-4) pass the limiter at make-up gain.
    OutputGains g;
    OutputLimiter lim;
    lim.design(48000);
    // Volume sqrt(0.5) gives 1 and close 0.5 gives 0.5. The expected value scales only the mix by
    // 0.5 and leaves the wet signal untouched.
    g.prepare(48000, 0, 0, std::sqrt(0.5), 0.5, 0.5, 0.5); // close microphone at gain 0.5

    const float mix[1] = {5e-5f}, wet[1] = {2e-5f};
    float outL[3] = {7, 7, 7}, outR[3] = {7, 7, 7};
    double peak = 0.0;
    runOutputStage(g, lim, mix, mix, wet, wet, outL, outR, 1, 1, peak);

    const double expected = saturated((5e-5f * 0.5 + 2e-5f) * lim.makeup);
    EXPECT_FLOAT_EQ(outL[1], static_cast<float>(expected));
    EXPECT_FLOAT_EQ(outR[1], static_cast<float>(expected));
    EXPECT_EQ(outL[0], 7.0f); // only position t is written
    EXPECT_EQ(outL[2], 7.0f);
    EXPECT_NEAR(peak, expected, 1e-9);
}

TEST(OutputStage, ClipAndSaturationComeAfterWidthAndPanSoEverySampleIsBounded)
{
    // Loud input at every width and pan: width 1 gives 1.5 L - 0.5 R and a hard
    // pan sums both sides, yet the output stays within -1..1.
    for (const double width : {0.0, 0.5, 1.0})
        for (const double pan : {0.0, 0.25, 0.5, 1.0})
            for (const float right : {1000.0f, -1000.0f, 0.0f})
            {
                Stage stage(width, pan);
                const auto out = stage.run(1000.0f, right, 1);
                EXPECT_LE(std::abs(out.first), 1.0) << width << " " << pan << " " << right;
                EXPECT_LE(std::abs(out.second), 1.0) << width << " " << pan << " " << right;
            }

    Stage wide(1.0, 0.5);
    auto out = wide.run(1000.0f, -1000.0f, 1);
    // Width 1 turns ±1000 into ±2000 before the limiter has settled, yet the output is exactly ±1:
    // the clip to ±1 precedes saturated(), which maps 1 to 1.
    EXPECT_EQ(out.first, 1.0);
    EXPECT_EQ(out.second, -1.0);

    // Quiet signals show the laws' order: width and pan first, then the saturation.
    Stage quiet(1.0, 0.0);
    const double makeup = quiet.limiter.makeup;
    // l and r are the widened sides after make-up. Hard left pan sums them into the left before
    // saturation, and the right ends at 0.
    out = quiet.run(5e-5f, 2e-5f, 1);
    const double l = (1.5 * 5e-5f - 0.5 * 2e-5f) * makeup, r = (1.5 * 2e-5f - 0.5 * 5e-5f) * makeup;
    EXPECT_FLOAT_EQ(out.first, static_cast<float>(saturated(l + r)));
    EXPECT_NEAR(out.second, 0.0, 1e-12);

    // A single-channel output still reports the peak of both sides.
    Stage hardRight(0.5, 1.0);
    OutputGains g = hardRight.gains;
    OutputLimiter lim = hardRight.limiter;
    const float mixL[1] = {1000.0f}, mixR[1] = {1000.0f};
    float outL[1];
    double peak = 0.0;
    // Copies of the fixture's gains and limiter are used because runOutputStage is called directly
    // with a null right output, which run never passes.
    runOutputStage(g, lim, mixL, mixR, nullptr, nullptr, outL, nullptr, 0, 1, peak);
    EXPECT_NEAR(outL[0], 0.0, 1e-12);
    EXPECT_EQ(peak, 1.0);
}

TEST(OutputStage, NonFiniteInputNeitherReachesTheOutputNorStaysInTheLimiter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf})
    {
        for (bool inLeft : {true, false})
        {
            Stage stage;
            const auto out = inLeft ? stage.run(bad, 0.1f, 1) : stage.run(0.1f, bad, 1);
            EXPECT_TRUE(std::isfinite(out.first) && std::isfinite(out.second)) << bad;
            EXPECT_LE(std::abs(out.first), 1.0);
            EXPECT_TRUE(std::isfinite(stage.limiter.gainState));
            // 48000 samples of 0.1, one second at 48 kHz, must bring the output back to
            // saturated(0.1·makeup) within 1e-3, so the limiter has recovered from the bad sample.
            const auto later = stage.run(0.1f, 0.1f, 48000);
            EXPECT_NEAR(later.first, saturated(0.1f * stage.limiter.makeup), 1e-3) << bad;
        }
    }
}
