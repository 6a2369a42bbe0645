// Vector mode bank: four slots per AVX2 register, fused multiply-adds, the same
// lane layout as the portable step (see CpuFeatures.h for when it is built).
#include "ModeBank.h"

#include "CpuFeatures.h"

#if QOR_AVX2_CODE
#include <immintrin.h>

namespace qor
{

namespace
{

struct Sums
{
    __m256d l, r, u, v;
};

// One load per operand: the empty asm makes the loaded value opaque, so the
// compiler keeps it in a register instead of folding a second load of the same
// address into a later instruction (it did so for a, b, x and y, which made the
// loop wait on the load ports rather than on the FMA units).
__attribute__((target("avx2,fma"), always_inline)) inline __m256d load(const double* p)
{
    __m256d v = _mm256_loadu_pd(p);
    asm("" : "+x"(v));
    return v;
}

// Four slots from k: with Driven false there is no input and t = x (the same
// numbers the driven formula gives for fe = fb = 0).
template <bool Driven>
__attribute__((target("avx2,fma"), always_inline)) inline void group4(const ModeBankSlots& s, int k,
                                                                      __m256d vfe, __m256d vfb, Sums& acc)
{
    double* __restrict const x = s.x;
    double* __restrict const y = s.y;
    const __m256d gi = load(s.gi + k);
    const __m256d a = load(s.a + k);
    const __m256d b = load(s.b + k);
    const __m256d yo = load(y + k);
    __m256d t = load(x + k);
    if (Driven)
        t = _mm256_fmadd_pd(_mm256_fmadd_pd(vfe, _mm256_loadu_pd(s.vg + k), vfb), gi, t);
    const __m256d xn = _mm256_fmsub_pd(a, t, _mm256_mul_pd(b, yo));
    const __m256d yn = _mm256_fmadd_pd(b, t, _mm256_mul_pd(a, yo));
    _mm256_storeu_pd(x + k, xn);
    _mm256_storeu_pd(y + k, yn);
    acc.l = _mm256_fmadd_pd(_mm256_loadu_pd(s.gl + k), xn, acc.l);
    acc.r = _mm256_fmadd_pd(_mm256_loadu_pd(s.gr + k), xn, acc.r);
    acc.u = _mm256_fmadd_pd(_mm256_loadu_pd(s.gd + k), yn, acc.u);
    acc.v = _mm256_fmadd_pd(gi, xn, acc.v);
}

// All whole groups of four; returns the first slot of the tail.
template <bool Driven>
__attribute__((target("avx2,fma"), always_inline)) inline int groups(const ModeBankSlots& s, __m256d vfe,
                                                                     __m256d vfb, Sums& acc)
{
    int k = 0;
    for (; k + 4 <= s.hi; k += 4)
        group4<Driven>(s, k, vfe, vfb, acc);
    return k;
}

} // namespace

__attribute__((target("avx2,fma"))) ModeBankSums modeBankStepAvx2(const ModeBankSlots& slots, double fe,
                                                                  double fb)
{
    // A local copy: the stores to x and y must not force reloads of the pointers.
    const ModeBankSlots s = slots;
    const __m256d vfe = _mm256_set1_pd(fe);
    const __m256d vfb = _mm256_set1_pd(fb);
    const __m256d z = _mm256_setzero_pd();
    Sums acc{z, z, z, z};
    const int done =
        fe == 0.0 && fb == 0.0 ? groups<false>(s, vfe, vfb, acc) : groups<true>(s, vfe, vfb, acc);

    alignas(32) double l[4][4];
    _mm256_store_pd(l[0], acc.l);
    _mm256_store_pd(l[1], acc.r);
    _mm256_store_pd(l[2], acc.u);
    _mm256_store_pd(l[3], acc.v);
    for (int k = done; k < s.hi; ++k)
    {
        const int j = k & 3;
        const double t = __builtin_fma(__builtin_fma(fe, s.vg[k], fb), s.gi[k], s.x[k]);
        const double xn = __builtin_fma(s.a[k], t, -(s.b[k] * s.y[k]));
        const double yn = __builtin_fma(s.b[k], t, s.a[k] * s.y[k]);
        s.x[k] = xn;
        s.y[k] = yn;
        l[0][j] = __builtin_fma(s.gl[k], xn, l[0][j]);
        l[1][j] = __builtin_fma(s.gr[k], xn, l[1][j]);
        l[2][j] = __builtin_fma(s.gd[k], yn, l[2][j]);
        l[3][j] = __builtin_fma(s.gi[k], xn, l[3][j]);
    }
    double out[4];
    for (int q = 0; q < 4; ++q)
        out[q] = (l[q][0] + l[q][2]) + (l[q][1] + l[q][3]);
    return {out[0], out[1], out[2], out[3]};
}

} // namespace qor

#else

namespace qor
{

ModeBankSums modeBankStepAvx2(const ModeBankSlots& s, double fe, double fb)
{
    return modeBankStepPortable(s, fe, fb);
}

} // namespace qor

#endif
