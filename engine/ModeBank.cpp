#include "ModeBank.h"

#include "CpuFeatures.h"

#include <cstring>

namespace qor
{

namespace
{

// Two lanes in one register where the target has one (SSE2 on x86-64, NEON
// on ARM); plain pairs of doubles elsewhere. Same operations as one slot at a
// time, so the same numbers.
typedef double Pair __attribute__((vector_size(16)));

inline Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Pair v)
{
    std::memcpy(p, &v, sizeof v);
}

struct PairSums
{
    Pair l, r, u, v;
};

// Slots k, k + 1 into lanes (j, j + 1) held by acc.
inline void pair(const ModeBankSlots& s, int k, double fe, double fb, PairSums& acc)
{
    double* __restrict const x = s.x;
    double* __restrict const y = s.y;
    const Pair gi = load(s.gi + k);
    const Pair a = load(s.a + k);
    const Pair b = load(s.b + k);
    const Pair yo = load(y + k);
    const Pair t = load(x + k) + (fe * load(s.vg + k) + fb) * gi;
    const Pair xn = a * t - b * yo;
    const Pair yn = b * t + a * yo;
    store(x + k, xn);
    store(y + k, yn);
    acc.l += load(s.gl + k) * xn;
    acc.r += load(s.gr + k) * xn;
    acc.u += load(s.gd + k) * yn;
    acc.v += gi * xn;
}

} // namespace

ModeBankSums modeBankStepPortable(const ModeBankSlots& slots, double fe, double fb)
{
    const ModeBankSlots s = slots; // a local copy: stores to x and y must not reload the pointers
    const Pair z = {0.0, 0.0};
    PairSums lo{z, z, z, z}; // lanes 0, 1
    PairSums hi{z, z, z, z}; // lanes 2, 3
    int k = 0;
    for (; k + 4 <= s.hi; k += 4)
    {
        pair(s, k, fe, fb, lo);
        pair(s, k + 2, fe, fb, hi);
    }
    double l[4][4] = {{lo.l[0], lo.l[1], hi.l[0], hi.l[1]},
                      {lo.r[0], lo.r[1], hi.r[0], hi.r[1]},
                      {lo.u[0], lo.u[1], hi.u[0], hi.u[1]},
                      {lo.v[0], lo.v[1], hi.v[0], hi.v[1]}};
    for (; k < s.hi; ++k)
    {
        const int j = k & 3;
        const double t = s.x[k] + (fe * s.vg[k] + fb) * s.gi[k];
        const double xn = s.a[k] * t - s.b[k] * s.y[k];
        const double yn = s.b[k] * t + s.a[k] * s.y[k];
        s.x[k] = xn;
        s.y[k] = yn;
        l[0][j] += s.gl[k] * xn;
        l[1][j] += s.gr[k] * xn;
        l[2][j] += s.gd[k] * yn;
        l[3][j] += s.gi[k] * xn;
    }
    auto combine = [](const double* m) { return (m[0] + m[2]) + (m[1] + m[3]); };
    return {combine(l[0]), combine(l[1]), combine(l[2]), combine(l[3])};
}

namespace
{

template <ModeBankStep Step> void ringBySteps(const ModeBankSlots& s, int n, ModeBankSums* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = Step(s, 0.0, 0.0);
}

// Where the step is bound by the multiply-adds rather than by its chain of
// sums, two voices one after the other are as fast as any interleaving.
template <ModeBankStep Step>
void pairBySteps(const ModeBankSlots& s0, double fe0, double fb0, const ModeBankSlots& s1, double fe1,
                 double fb1, ModeBankSums* out)
{
    out[0] = Step(s0, fe0, fb0);
    out[1] = Step(s1, fe1, fb1);
}

} // namespace

const ModeBankPath modeBankPortable{"portable", modeBankStepPortable, ringBySteps<modeBankStepPortable>,
                                    pairBySteps<modeBankStepPortable>};
const ModeBankPath modeBankAvx2{"AVX2", modeBankStepAvx2, ringBySteps<modeBankStepAvx2>,
                                pairBySteps<modeBankStepAvx2>};
const ModeBankPath modeBankAvx512{"AVX-512", modeBankStepAvx512, modeBankRingAvx512, modeBankStepPairAvx512};

const ModeBankPath& chooseModeBankPath()
{
    if (avx512Available())
        return modeBankAvx512;
    return avx2Available() ? modeBankAvx2 : modeBankPortable;
}

} // namespace qor
