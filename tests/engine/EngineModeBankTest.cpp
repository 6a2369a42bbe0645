#include "CpuFeatures.h"
#include "EngineFixtures.h"
#include "ModeBank.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{

struct Bank
{
    std::vector<double> x, y, a, b, vg, gi, gl, gr, gd;
    explicit Bank(int seed)
    {
        Engine r;
        r.seed = static_cast<uint32_t>(seed);
        for (auto* v : {&x, &y, &a, &b, &vg, &gi, &gl, &gr, &gd})
            for (int k = 0; k < M; ++k)
                v->push_back(2.0 * r.rand() - 1.0);
    }
    ModeBankSlots slots(int hi)
    {
        return {x.data(),  y.data(),  a.data(),  b.data(),  vg.data(),
                gi.data(), gl.data(), gr.data(), gd.data(), hi};
    }
};

} // namespace

// The vector step computes the documented recurrence with four-lane sums, for
// every slot count (tails of 1..3 slots included) and for free ringing.
TEST(EngineModeBank, StepsMatchTheRecurrence)
{
    std::vector<ModeBankStep> steps{modeBankStepPortable};
    if (avx2Available())
        steps.push_back(modeBankStepAvx2);
    for (auto step : steps)
        for (int hi : {0, 1, 3, 4, 7, 8, 12, 13, 130, 255, 256})
            for (double fe : {0.0, 0.37})
                for (double fb : {0.0, -0.21})
                {
                    // The portable step is the formula itself; the vector one fuses multiply-adds.
                    const double tol = step == modeBankStepPortable ? 0.0 : 1e-12;
                    Bank bank(hi + 1), ref(hi + 1);
                    const ModeBankSums o = step(bank.slots(hi), fe, fb);
                    double lanes[4][4] = {};
                    for (int k = 0; k < M; ++k)
                    {
                        if (k >= hi)
                        {
                            EXPECT_EQ(bank.x[k], ref.x[k]); // slots at and above hi are left alone
                            EXPECT_EQ(bank.y[k], ref.y[k]);
                            continue;
                        }
                        const double t = ref.x[k] + (fe * ref.vg[k] + fb) * ref.gi[k];
                        const double xn = ref.a[k] * t - ref.b[k] * ref.y[k];
                        const double yn = ref.b[k] * t + ref.a[k] * ref.y[k];
                        EXPECT_NEAR(bank.x[k], xn, tol * 1e-2);
                        EXPECT_NEAR(bank.y[k], yn, tol * 1e-2);
                        lanes[0][k & 3] += ref.gl[k] * xn;
                        lanes[1][k & 3] += ref.gr[k] * xn;
                        lanes[2][k & 3] += ref.gd[k] * yn;
                        lanes[3][k & 3] += ref.gi[k] * xn;
                    }
                    const double* got[4] = {&o.oL, &o.oR, &o.us, &o.vs};
                    for (int s = 0; s < 4; ++s)
                    {
                        const double* m = lanes[s];
                        EXPECT_NEAR(*got[s], (m[0] + m[2]) + (m[1] + m[3]), tol)
                            << "hi " << hi << " sum " << s;
                    }
                }
}

// Both implementations play the same engine to within rounding.
TEST(EngineModeBank, PortableAndVectorEnginesAgree)
{
    if (!avx2Available())
        GTEST_SKIP() << "no AVX2 here";
    for (int exciter = 0; exciter < Exciter::count; ++exciter)
    {
        auto vec = makeEngine(spreadTable(203));
        auto port = makeEngine(spreadTable(203));
        port->modeBankStep = modeBankStepPortable;
        vec->modeBankStep = modeBankStepAvx2;
        for (Engine* e : {vec.get(), port.get()})
        {
            e->p[EngineParam::exciter] = exciter;
            e->noteOn(50, 0.8);
            e->noteOn(57, 0.5);
        }
        Render a, b;
        double maxDiff = 0.0;
        for (int s = 0; s < 200; ++s)
        {
            vec->process(a.left, a.right, 96);
            port->process(b.left, b.right, 96);
            for (int i = 0; i < 96; ++i)
                maxDiff = std::max(maxDiff, std::fabs(a.left[i] - b.left[i]));
        }
        EXPECT_LT(maxDiff, 1e-9) << "exciter " << exciter;
        EXPECT_EQ(vec->voices[0].hi, port->voices[0].hi);
    }
}
