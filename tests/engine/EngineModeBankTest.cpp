#include "CpuFeatures.h"
#include "EngineFixtures.h"
#include "LcgRandom.h"
#include "ModeBank.h"

#include <gtest/gtest.h>

#include <string>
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
        auto r = static_cast<uint32_t>(seed); // the engine's generator
        for (auto* v : {&x, &y, &a, &b, &vg, &gi, &gl, &gr, &gd})
            for (int k = 0; k < M; ++k)
                v->push_back(2.0 * lcgNext(r) - 1.0);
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

// The pair step gives each voice the numbers of its own step: slot counts
// equal and unequal (groups of eight, of four and tails left to one voice),
// each voice driven or not, and voices on different gains.
TEST(EngineModeBank, PairStepIsTwoSteps)
{
    struct Case
    {
        int hi0, hi1;
    };
    const Case cases[] = {{256, 256}, {256, 203}, {13, 256}, {0, 9}, {7, 7}, {20, 12}, {203, 130}};
    const double drives[2][2] = {{0.0, 0.0}, {0.37, -0.21}};
    for (const ModeBankPath* path : availablePaths())
        for (const Case& c : cases)
            for (int d = 0; d < 4; ++d)
                for (bool sameGains : {true, false})
                {
                    SCOPED_TRACE(std::string(path->name) + " hi " + std::to_string(c.hi0) + "/" +
                                 std::to_string(c.hi1) + " drive " + std::to_string(d) +
                                 (sameGains ? " same gains" : " other gains"));
                    const double* f0 = drives[d & 1];
                    const double* f1 = drives[d >> 1];
                    Bank paired0(c.hi0 + 7), paired1(c.hi1 + 8), single0(c.hi0 + 7), single1(c.hi1 + 8);
                    ModeBankSlots s0 = paired0.slots(c.hi0), s1 = paired1.slots(c.hi1);
                    ModeBankSlots r0 = single0.slots(c.hi0), r1 = single1.slots(c.hi1);
                    if (sameGains) // the engine's case: every voice reads the table's gains
                        for (ModeBankSlots* s : {&s1, &r1})
                        {
                            s->gi = s0.gi;
                            s->gl = s0.gl;
                            s->gr = s0.gr;
                            s->gd = s0.gd;
                        }
                    ModeBankSums out[2];
                    for (int i = 0; i < 3; ++i)
                    {
                        path->pair(s0, f0[0], f0[1], s1, f1[0], f1[1], out);
                        EXPECT_TRUE(sameSums(out[0], path->step(r0, f0[0], f0[1]))) << "sample " << i;
                        EXPECT_TRUE(sameSums(out[1], path->step(r1, f1[0], f1[1]))) << "sample " << i;
                    }
                    EXPECT_EQ(paired0.x, single0.x);
                    EXPECT_EQ(paired0.y, single0.y);
                    EXPECT_EQ(paired1.x, single1.x);
                    EXPECT_EQ(paired1.y, single1.y);
                }
}

// A phrase through every path this processor runs: the three exciters, with
// the incidental forces off (voices left to ring take the ring) and on (the
// strike point feeds back into the bank); three voices, so two render as a
// pair (driven, or one of them ringing after its release) and one alone.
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
            e->useKernels(*path, e->state().slotCoefficients);
            e->setParameter(EngineParam::exciter, exciter);
            e->setParameter(EngineParam::inc, 1.0);
            e->setParameter(EngineParam::iBuzz, forces ? 0.3 : 0.0);
            e->setParameter(EngineParam::iCouple, forces ? 0.4 : 0.0);
            e->setParameter(EngineParam::iSymp, forces ? 0.5 : 0.0);
            e->noteOn(50, 0.8);
            e->noteOn(57, 0.5);
            e->noteOn(62, 0.6);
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
