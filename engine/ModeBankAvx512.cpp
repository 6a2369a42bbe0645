// Wide mode bank: the rotation of eight slots per AVX-512 register, the sums
// still in the four lanes of the AVX2 step (each 512-bit result is added as its
// low then its high 256-bit half), so every lane sees the same operations in the
// same order and both steps produce the same samples.
#include "ModeBank.h"

#include "CpuFeatures.h"

#if QOR_AVX2_CODE
#include "ModeBankLanes.h"

// GCC 12's AVX-512 intrinsics fill unused mask sources from a self-initialised
// "undefined" vector, which -Wmaybe-uninitialized reports wherever they inline.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define QOR_AVX512_INLINE __attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline)) inline

namespace qor
{

namespace
{

QOR_AVX512_INLINE __m512d load8(const double* p)
{
    __m512d v = _mm512_loadu_pd(p);
    asm("" : "+v"(v)); // one load per operand, as in lanes::load
    return v;
}

// Eight slots from k: slots k..k+3 then k+4..k+7 into the lanes.
template <bool Driven>
QOR_AVX512_INLINE void group8(const ModeBankSlots& s, int k, __m512d vfe, __m512d vfb, lanes::Sums& acc)
{
    double* __restrict const x = s.x;
    double* __restrict const y = s.y;
    const __m512d gi = load8(s.gi + k);
    const __m512d a = load8(s.a + k);
    const __m512d b = load8(s.b + k);
    const __m512d yo = load8(y + k);
    __m512d t = load8(x + k);
    if (Driven)
        t = _mm512_fmadd_pd(_mm512_fmadd_pd(vfe, _mm512_loadu_pd(s.vg + k), vfb), gi, t);
    const __m512d xn = _mm512_fmsub_pd(a, t, _mm512_mul_pd(b, yo));
    const __m512d yn = _mm512_fmadd_pd(b, t, _mm512_mul_pd(a, yo));
    _mm512_storeu_pd(x + k, xn);
    _mm512_storeu_pd(y + k, yn);
    lanes::accumulate(s, k, _mm512_castpd512_pd256(gi), _mm512_castpd512_pd256(xn),
                      _mm512_castpd512_pd256(yn), acc);
    lanes::accumulate(s, k + 4, lanes::load(s.gi + k + 4), _mm512_extractf64x4_pd(xn, 1),
                      _mm512_extractf64x4_pd(yn, 1), acc);
}

// All whole groups of eight, then one of four if it fits; returns the first
// slot of the tail.
template <bool Driven>
QOR_AVX512_INLINE int groups(const ModeBankSlots& s, __m512d vfe, __m512d vfb, lanes::Sums& acc)
{
    int k = 0;
    for (; k + 8 <= s.hi; k += 8)
        group8<Driven>(s, k, vfe, vfb, acc);
    if (k + 4 <= s.hi)
    {
        lanes::group4<Driven>(s, k, _mm512_castpd512_pd256(vfe), _mm512_castpd512_pd256(vfb), acc);
        k += 4;
    }
    return k;
}

// Four samples of slots k..k+7 without input, sums of sample q into acc[q].
QOR_AVX512_INLINE void ring8x4(const ModeBankSlots& s, int k, lanes::Sums* acc)
{
    const __m512d gi = load8(s.gi + k);
    const __m512d a = load8(s.a + k);
    const __m512d b = load8(s.b + k);
    __m512d x = load8(s.x + k);
    __m512d y = load8(s.y + k);
    const __m256d gi0 = _mm512_castpd512_pd256(gi);
    const __m256d gi1 = _mm512_extractf64x4_pd(gi, 1);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
    {
        const __m512d xn = _mm512_fmsub_pd(a, x, _mm512_mul_pd(b, y));
        const __m512d yn = _mm512_fmadd_pd(b, x, _mm512_mul_pd(a, y));
        x = xn;
        y = yn;
        lanes::accumulate(s, k, gi0, _mm512_castpd512_pd256(xn), _mm512_castpd512_pd256(yn), acc[q]);
        lanes::accumulate(s, k + 4, gi1, _mm512_extractf64x4_pd(xn, 1), _mm512_extractf64x4_pd(yn, 1),
                          acc[q]);
    }
    _mm512_storeu_pd(s.x + k, x);
    _mm512_storeu_pd(s.y + k, y);
}

} // namespace

__attribute__((target("avx512f,avx512vl,avx2,fma"))) void modeBankRingAvx512(const ModeBankSlots& slots,
                                                                             int n, ModeBankSums* out)
{
    const ModeBankSlots s = slots; // a local copy, as in the step
    const int whole = s.hi & ~7;
    const __m256d z = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        lanes::Sums acc[4] = {{z, z, z, z}, {z, z, z, z}, {z, z, z, z}, {z, z, z, z}};
        for (int k = 0; k < whole; k += 8)
            ring8x4(s, k, acc);
            // The slots above the groups of eight come last in every lane, as in
            // the step; they run sample by sample.
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
        {
            int k = whole;
            if (k + 4 <= s.hi)
            {
                lanes::group4<false>(s, k, z, z, acc[q]);
                k += 4;
            }
            out[i + q] = lanes::finish(s, k, 0.0, 0.0, acc[q]);
        }
    }
    for (; i < n; ++i)
        out[i] = modeBankStepAvx512(s, 0.0, 0.0);
}

__attribute__((target("avx512f,avx512vl,avx2,fma"))) ModeBankSums
modeBankStepAvx512(const ModeBankSlots& slots, double fe, double fb)
{
    const ModeBankSlots s = slots; // a local copy, as in the AVX2 step
    const __m512d vfe = _mm512_set1_pd(fe);
    const __m512d vfb = _mm512_set1_pd(fb);
    const __m256d z = _mm256_setzero_pd();
    lanes::Sums acc{z, z, z, z};
    const int done =
        fe == 0.0 && fb == 0.0 ? groups<false>(s, vfe, vfb, acc) : groups<true>(s, vfe, vfb, acc);
    return lanes::finish(s, done, fe, fb, acc);
}

} // namespace qor

#else

namespace qor
{

ModeBankSums modeBankStepAvx512(const ModeBankSlots& s, double fe, double fb)
{
    return modeBankStepPortable(s, fe, fb);
}

void modeBankRingAvx512(const ModeBankSlots& s, int n, ModeBankSums* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = modeBankStepPortable(s, 0.0, 0.0);
}

} // namespace qor

#endif
