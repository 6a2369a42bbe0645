/*
 * Checks the per-slot pole coefficients of the portable kernel, and of the AVX2 kernel where the
 * CPU has it. Each is compared with literalPole, recomputed from the engine's own state. The
 * inputs vary material, decay, note, damping, glide and bend.
 */
#include "CpuFeatures.h"
#include "EngineFixtures.h"
#include "MathConstants.h"
#include "ModeBank.h"
#include "ObjectCatalogue.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

// The pole law exactly as written, for comparison.
static void literalPole(double f, double mDecay, double mHf, double dsig, double fs, double& a, double& b)
{
    // Slots at or above 0.45·fs or below 10 Hz get zero coefficients. Note 108 runs at 44.1 kHz so
    // that high slots pass 19845 Hz.
    if (f >= 0.45 * fs || f < 10.0)
    {
        a = b = 0.0;
        return;
    }
    // xi is 1 at 500 Hz, which makes T equal mDecay. With positive mHf, higher slots get a smaller
    // xi and so decay faster.
    const double xi = std::pow(f / 500.0, -mHf);
    const double T = std::min(200.0, std::max(0.004, mDecay * 3.0 * xi / (2.0 + xi)));
    // 6.908 is about ln 1000, so T is a 60 dB decay time. dsig adds damping per second on top.
    const double r = std::exp(-(6.908 / T + dsig) / fs);
    a = r * std::cos(2.0 * PI * f / fs);
    b = r * std::sin(2.0 * PI * f / fs);
}

// Both implementations give the poles of the written law to within rounding
// (the cached ratio^-mHf factor and the vector functions differ by ulps), and
// the portable one nearly always gives the very same numbers.
TEST(EngineSlotCoefficients, MatchTheWrittenLaw)
{
    std::vector<std::pair<const char*, SlotCoefficientsFn>> paths{{"portable", slotCoefficientsPortable}};
    if (avx2Available())
        paths.push_back({"avx2", slotCoefficientsAvx2});
    for (const auto& [name, fn] : paths)
    {
        int compared = 0, identical = 0;
        double worst = 0.0;
        for (int material = 0; material < NUM_MATERIALS; ++material)
            for (double decay : {0.0, 0.5, 1.0})
                for (int note : {21, 45, 69, 96, 108})
                    for (double d : {0.0, 0.7})
                    {
                        auto e = makeEngine(spreadTable(M), note == 108 ? 44100.0 : 48000.0);
                        e->useKernels(*e->state().modeBank, fn);
                        e->setParameter(EngineParam::material, material);
                        e->setParameter(EngineParam::decay, decay);
                        Render r;
                        // One rendered sample lets the new material reach the state before the
                        // strike.
                        r.run(*e, 1); // takes the material
                        e->noteOn(note, 0.5);
                        Voice& v = EngineTestAccess::state(*e).voices[0];
                        v.d = d;
                        v.glide = 1.013;
                        e->bend(1.17);
                        // Damping, glide and bend are changed after the strike, so the voice is
                        // recomputed with them.
                        EngineTestAccess::updateVoice(*e, v);
                        const double f0e = v.f0 * e->state().bendMul * v.glide;
                        for (int k = 0; k < M; ++k)
                        {
                            double a, b;
                            literalPole(f0e * e->state().ratio[k], e->state().mDecay, e->state().mHf,
                                        120.0 * d * d, e->state().fs, a, b);
                            worst = std::max({worst, std::fabs(a - v.a[k]), std::fabs(b - v.b[k])});
                            identical += (a == v.a[k] && b == v.b[k]) ? 1 : 0;
                            ++compared;
                        }
                    }
        EXPECT_LT(worst, 1e-15) << name;
        if (std::string(name) == "portable")
        {
            EXPECT_GT(identical, 0.99 * compared) << identical << " of " << compared;
        }
    }
}
