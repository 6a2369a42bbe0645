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

// Every path this processor runs: portable first, then the vector ones.
std::vector<const ModeBankPath*> availablePaths()
{
    std::vector<const ModeBankPath*> paths{&modeBankPortable};
    if (avx2Available())
        paths.push_back(&modeBankAvx2);
    if (avx512Available())
        paths.push_back(&modeBankAvx512);
    return paths;
}

bool sameSums(const ModeBankSums& p, const ModeBankSums& q)
{
    return p.oL == q.oL && p.oR == q.oR && p.us == q.us && p.vs == q.vs;
}

} // namespace

// The vector step computes the documented recurrence with four-lane sums, for
// every slot count (tails of 1..3 slots included) and for free ringing.
// The AVX-512 step gives the AVX2 step's numbers bit for bit (groups of eight,
// of four and single slots in every combination of the slot count).
TEST(EngineModeBank, StepsMatchTheRecurrence)
{
    for (const ModeBankPath* path : availablePaths())
        for (int hi : {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 20, 130, 255, 256})
            for (double fe : {0.0, 0.37})
                for (double fb : {0.0, -0.21})
                {
                    SCOPED_TRACE(path->name);
                    // The portable step is the formula itself; the vector ones fuse multiply-adds.
                    const ModeBankStep step = path->step;
                    const double tol = step == modeBankStepPortable ? 0.0 : 1e-12;
                    Bank bank(hi + 1), ref(hi + 1);
                    const ModeBankSums o = step(bank.slots(hi), fe, fb);
                    if (step == modeBankStepAvx512)
                    {
                        Bank avx2(hi + 1);
                        const ModeBankSums w = modeBankStepAvx2(avx2.slots(hi), fe, fb);
                        EXPECT_EQ(avx2.x, bank.x);
                        EXPECT_EQ(avx2.y, bank.y);
                        EXPECT_TRUE(w.oL == o.oL && w.oR == o.oR && w.us == o.us && w.vs == o.vs)
                            << "hi " << hi;
                    }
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

// A ring of n samples gives the numbers of n steps without input, whatever
// the slot count and however n falls on the ring's blocks of samples.
TEST(EngineModeBank, RingIsStepsWithoutInput)
{
    for (const ModeBankPath* path : availablePaths())
        for (int hi : {0, 3, 4, 8, 13, 20, 203, 256})
            for (int n : {1, 3, 4, 7, 9, 128})
            {
                Bank ringed(hi), stepped(hi);
                ModeBankSums out[128];
                path->ring(ringed.slots(hi), n, out);
                bool same = true;
                for (int i = 0; i < n; ++i)
                    same = same && sameSums(out[i], path->step(stepped.slots(hi), 0.0, 0.0));
                EXPECT_TRUE(same) << path->name << " hi " << hi << " n " << n;
                EXPECT_EQ(ringed.x, stepped.x) << path->name << " hi " << hi << " n " << n;
                EXPECT_EQ(ringed.y, stepped.y) << path->name << " hi " << hi << " n " << n;
            }
}

// A phrase through every path this processor runs: the three exciters, with
// the incidental forces off (voices left to ring take the ring) and on (the
// strike point feeds back into the bank).
// AVX2 and AVX-512 play the same samples; the portable path (the only one in a
// build without the vector code) plays them to within rounding.
TEST(EngineModeBank, EveryPathPlaysThePhrase)
{
    const std::vector<const ModeBankPath*> paths = availablePaths();
    for (int run = 0; run < 2 * Exciter::count; ++run)
    {
        const int exciter = run % Exciter::count;
        const bool forces = run >= Exciter::count;
        std::vector<std::vector<double>> played;
        for (const ModeBankPath* path : paths)
        {
            auto e = makeEngine(spreadTable(203));
            e->modeBank = path;
            e->p[EngineParam::exciter] = exciter;
            e->p[EngineParam::inc] = 1.0;
            e->p[EngineParam::iBuzz] = forces ? 0.3 : 0.0;
            e->p[EngineParam::iCouple] = forces ? 0.4 : 0.0;
            e->p[EngineParam::iSymp] = forces ? 0.5 : 0.0;
            e->noteOn(50, 0.8);
            e->noteOn(57, 0.5);
            Render r;
            std::vector<double> out;
            for (int s = 0; s < 200; ++s)
            {
                if (s == 120)
                    e->noteOff(50, 0.5);
                e->process(r.left, r.right, 96);
                out.insert(out.end(), r.left, r.left + 96);
                out.insert(out.end(), r.right, r.right + 96);
            }
            played.push_back(out);
        }
        double peak = 0.0;
        for (double v : played[0])
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 1e-3) << "run " << run; // a silent phrase would compare nothing
        for (size_t q = 1; q < paths.size(); ++q)
        {
            double maxDiff = 0.0;
            for (size_t i = 0; i < played[0].size(); ++i)
                maxDiff = std::max(maxDiff, std::fabs(played[q][i] - played[0][i]));
            EXPECT_LT(maxDiff, 1e-9) << paths[q]->name << " against portable, run " << run;
            if (q >= 2)
            {
                EXPECT_TRUE(played[q] == played[1]) << paths[q]->name << " against " << paths[1]->name;
            }
        }
    }
}
