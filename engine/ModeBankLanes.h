#pragma once

// The 256-bit pieces of the vector mode-bank steps, shared by the AVX2 and the
// AVX-512 step so that both run the same operations in the same order per lane
// and so produce the same samples. Include only where the build contains the
// vector code (CpuFeatures.h); every function is inlined into a caller compiled
// for AVX2 + FMA or wider.
#include "ModeBank.h"

#include <immintrin.h>

#define QOR_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace qor::lanes
{

// Lane j of each sum takes the slots k = j mod 4, in ascending order.
struct Sums
{
    __m256d l, r, u, v;
};

// One load per operand: the empty asm makes the loaded value opaque, so the
// compiler keeps it in a register instead of folding a second load of the same
// address into a later instruction (it did so for a, b, x and y, which made the
// loop wait on the load ports rather than on the FMA units).
QOR_AVX2_INLINE __m256d load(const double* p)
{
    __m256d v = _mm256_loadu_pd(p);
    asm("" : "+x"(v));
    return v;
}

// Adds the new states of slots k..k+3 to the sums.
QOR_AVX2_INLINE void accumulate(const ModeBankSlots& s, int k, __m256d gi, __m256d xn, __m256d yn, Sums& acc)
{
    acc.l = _mm256_fmadd_pd(_mm256_loadu_pd(s.gl + k), xn, acc.l);
    acc.r = _mm256_fmadd_pd(_mm256_loadu_pd(s.gr + k), xn, acc.r);
    acc.u = _mm256_fmadd_pd(_mm256_loadu_pd(s.gd + k), yn, acc.u);
    acc.v = _mm256_fmadd_pd(gi, xn, acc.v);
}

// Four slots from k: with Driven false there is no input and t = x (the same
// numbers the driven formula gives for fe = fb = 0).
template <bool Driven>
QOR_AVX2_INLINE void group4(const ModeBankSlots& s, int k, __m256d vfe, __m256d vfb, Sums& acc)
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
    accumulate(s, k, gi, xn, yn, acc);
}

// Slots [k, s.hi) one at a time into their lanes, then each sum's lanes
// combined as (l0 + l2) + (l1 + l3).
QOR_AVX2_INLINE ModeBankSums finish(const ModeBankSlots& s, int k, double fe, double fb, const Sums& acc)
{
    alignas(32) double l[4][4];
    _mm256_store_pd(l[0], acc.l);
    _mm256_store_pd(l[1], acc.r);
    _mm256_store_pd(l[2], acc.u);
    _mm256_store_pd(l[3], acc.v);
    for (; k < s.hi; ++k)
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

} // namespace qor::lanes
