// Wide mode bank: the rotation of eight slots per AVX-512 register, the sums
// still in the four lanes of the AVX2 step (each 512-bit result is added as its
// low then its high 256-bit half), so every lane sees the same operations in the
// same order and both steps produce the same samples. The ring (no input) runs
// four samples per pass over the slots and keeps the lanes of two samples in
// one register, so it loads each coefficient once per four samples and its
// sums form eight independent chains rather than four. The pair step keeps the
// lanes of two voices in one register alike.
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

// The new states of slots k..k+7, stored and returned in xn, yn; their strike
// gains in gi.
template <bool Driven>
QOR_AVX512_INLINE void rotate8(const ModeBankSlots& s, int k, __m512d vfe, __m512d vfb, __m512d& gi,
                               __m512d& xn, __m512d& yn)
{
    double* __restrict const x = s.x;
    double* __restrict const y = s.y;
    gi = load8(s.gi + k);
    const __m512d a = load8(s.a + k);
    const __m512d b = load8(s.b + k);
    const __m512d yo = load8(y + k);
    __m512d t = load8(x + k);
    if (Driven)
        t = _mm512_fmadd_pd(_mm512_fmadd_pd(vfe, _mm512_loadu_pd(s.vg + k), vfb), gi, t);
    xn = _mm512_fmsub_pd(a, t, _mm512_mul_pd(b, yo));
    yn = _mm512_fmadd_pd(b, t, _mm512_mul_pd(a, yo));
    _mm512_storeu_pd(x + k, xn);
    _mm512_storeu_pd(y + k, yn);
}

// Eight slots from k: slots k..k+3 then k+4..k+7 into the lanes.
template <bool Driven>
QOR_AVX512_INLINE void group8(const ModeBankSlots& s, int k, __m512d vfe, __m512d vfb, lanes::Sums& acc)
{
    __m512d gi, xn, yn;
    rotate8<Driven>(s, k, vfe, vfb, gi, xn, yn);
    lanes::accumulate(s, k, _mm512_castpd512_pd256(gi), _mm512_castpd512_pd256(xn),
                      _mm512_castpd512_pd256(yn), acc);
    lanes::accumulate(s, k + 4, lanes::load(s.gi + k + 4), _mm512_extractf64x4_pd(xn, 1),
                      _mm512_extractf64x4_pd(yn, 1), acc);
}

// The whole groups of eight from slot k, then one of four if it fits; returns
// the first slot of the tail.
template <bool Driven>
QOR_AVX512_INLINE int groups(const ModeBankSlots& s, int k, __m512d vfe, __m512d vfb, lanes::Sums& acc)
{
    for (; k + 8 <= s.hi; k += 8)
        group8<Driven>(s, k, vfe, vfb, acc);
    if (k + 4 <= s.hi)
    {
        lanes::group4<Driven>(s, k, _mm512_castpd512_pd256(vfe), _mm512_castpd512_pd256(vfb), acc);
        k += 4;
    }
    return k;
}

// Sums of two samples side by side: lanes 0..3 hold the four lanes of the
// first sample, lanes 4..7 those of the second.
struct PairSums
{
    __m512d l, r, u, v;
};

// Slots k..k+3 (low) or k+4..k+7 (high) of two samples in one register.
QOR_AVX512_INLINE __m512d lowHalves(__m512d first, __m512d second)
{
    return _mm512_shuffle_f64x2(first, second, 0x44);
}
QOR_AVX512_INLINE __m512d highHalves(__m512d first, __m512d second)
{
    return _mm512_shuffle_f64x2(first, second, 0xEE);
}

// Four slots' gains in both halves of a register.
QOR_AVX512_INLINE __m512d gains4(const double* p)
{
    return _mm512_broadcast_f64x4(_mm256_loadu_pd(p));
}

// Four samples of slots k..k+7 without input: samples 0 and 1 into acc[0],
// 2 and 3 into acc[1]. Each lane still adds slots k..k+3 before k+4..k+7.
QOR_AVX512_INLINE void ring8x4(const ModeBankSlots& s, int k, PairSums* acc)
{
    const __m512d a = load8(s.a + k);
    const __m512d b = load8(s.b + k);
    __m512d x = load8(s.x + k);
    __m512d y = load8(s.y + k);
    const __m512d gl0 = gains4(s.gl + k), gl1 = gains4(s.gl + k + 4);
    const __m512d gr0 = gains4(s.gr + k), gr1 = gains4(s.gr + k + 4);
    const __m512d gd0 = gains4(s.gd + k), gd1 = gains4(s.gd + k + 4);
    const __m512d gi0 = gains4(s.gi + k), gi1 = gains4(s.gi + k + 4);
#pragma GCC unroll 2
    for (int p = 0; p < 2; ++p)
    {
        const __m512d x1 = _mm512_fmsub_pd(a, x, _mm512_mul_pd(b, y));
        const __m512d y1 = _mm512_fmadd_pd(b, x, _mm512_mul_pd(a, y));
        x = _mm512_fmsub_pd(a, x1, _mm512_mul_pd(b, y1));
        y = _mm512_fmadd_pd(b, x1, _mm512_mul_pd(a, y1));
        const __m512d xl = lowHalves(x1, x), xh = highHalves(x1, x);
        const __m512d yl = lowHalves(y1, y), yh = highHalves(y1, y);
        PairSums& q = acc[p];
        q.l = _mm512_fmadd_pd(gl1, xh, _mm512_fmadd_pd(gl0, xl, q.l));
        q.r = _mm512_fmadd_pd(gr1, xh, _mm512_fmadd_pd(gr0, xl, q.r));
        q.u = _mm512_fmadd_pd(gd1, yh, _mm512_fmadd_pd(gd0, yl, q.u));
        q.v = _mm512_fmadd_pd(gi1, xh, _mm512_fmadd_pd(gi0, xl, q.v));
    }
    _mm512_storeu_pd(s.x + k, x);
    _mm512_storeu_pd(s.y + k, y);
}

// The sums of sample `second` (0 or 1) of a pair.
QOR_AVX512_INLINE lanes::Sums sampleOf(const PairSums& p, int second)
{
    auto half = [second](__m512d v) __attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline))
    {
        return second ? _mm512_extractf64x4_pd(v, 1) : _mm512_castpd512_pd256(v);
    };
    return {half(p.l), half(p.r), half(p.u), half(p.v)};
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
        const __m512d zz = _mm512_setzero_pd();
        PairSums pairs[2] = {{zz, zz, zz, zz}, {zz, zz, zz, zz}};
        for (int k = 0; k < whole; k += 8)
            ring8x4(s, k, pairs);
#pragma GCC unroll 4 // so that the sums stay in registers
        for (int q = 0; q < 4; ++q)
        {
            // The slots above the groups of eight come last in every lane, as
            // in the step; they run sample by sample.
            lanes::Sums acc = sampleOf(pairs[q / 2], q % 2);
            int k = whole;
            if (k + 4 <= s.hi)
            {
                lanes::group4<false>(s, k, z, z, acc);
                k += 4;
            }
            out[i + q] = lanes::finish(s, k, 0.0, 0.0, acc);
        }
    }
    for (; i < n; ++i)
        out[i] = modeBankStepAvx512(slots, 0.0, 0.0); // not s: its address must not escape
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
        fe == 0.0 && fb == 0.0 ? groups<false>(s, 0, vfe, vfb, acc) : groups<true>(s, 0, vfe, vfb, acc);
    return lanes::finish(s, done, fe, fb, acc);
}

namespace
{

// Two voices on the same gains: the groups of eight below both voices' slot
// counts with the sums of both in shared registers, then each voice's
// remaining slots alone, in the step's order.
template <bool Driven0, bool Driven1>
QOR_AVX512_INLINE void pairSteps(const ModeBankSlots& s0, double fe0, double fb0, const ModeBankSlots& s1,
                                 double fe1, double fb1, ModeBankSums* out)
{
    const __m512d vfe0 = _mm512_set1_pd(fe0), vfb0 = _mm512_set1_pd(fb0);
    const __m512d vfe1 = _mm512_set1_pd(fe1), vfb1 = _mm512_set1_pd(fb1);
    const __m512d zz = _mm512_setzero_pd();
    PairSums both{zz, zz, zz, zz};
    const int common = (s0.hi < s1.hi ? s0.hi : s1.hi) & ~7;
    for (int k = 0; k < common; k += 8)
    {
        __m512d gi, x0, y0, x1, y1;
        rotate8<Driven0>(s0, k, vfe0, vfb0, gi, x0, y0);
        rotate8<Driven1>(s1, k, vfe1, vfb1, gi, x1, y1);
        // Slots k..k+3 of both voices, then k+4..k+7: each lane adds the same
        // slots in the same order as in the step.
        const __m512d xl = lowHalves(x0, x1), xh = highHalves(x0, x1);
        const __m512d yl = lowHalves(y0, y1), yh = highHalves(y0, y1);
        both.l = _mm512_fmadd_pd(gains4(s0.gl + k + 4), xh, _mm512_fmadd_pd(gains4(s0.gl + k), xl, both.l));
        both.r = _mm512_fmadd_pd(gains4(s0.gr + k + 4), xh, _mm512_fmadd_pd(gains4(s0.gr + k), xl, both.r));
        both.u = _mm512_fmadd_pd(gains4(s0.gd + k + 4), yh, _mm512_fmadd_pd(gains4(s0.gd + k), yl, both.u));
        both.v = _mm512_fmadd_pd(gains4(s0.gi + k + 4), xh, _mm512_fmadd_pd(gains4(s0.gi + k), xl, both.v));
    }
    lanes::Sums acc0 = sampleOf(both, 0), acc1 = sampleOf(both, 1);
    const int done0 = groups<Driven0>(s0, common, vfe0, vfb0, acc0);
    const int done1 = groups<Driven1>(s1, common, vfe1, vfb1, acc1);
    out[0] = lanes::finish(s0, done0, fe0, fb0, acc0);
    out[1] = lanes::finish(s1, done1, fe1, fb1, acc1);
}

} // namespace

__attribute__((target("avx512f,avx512vl,avx2,fma"))) void
modeBankStepPairAvx512(const ModeBankSlots& slots0, double fe0, double fb0, const ModeBankSlots& slots1,
                       double fe1, double fb1, ModeBankSums* out)
{
    if (slots0.gi != slots1.gi || slots0.gl != slots1.gl || slots0.gr != slots1.gr || slots0.gd != slots1.gd)
    {
        out[0] = modeBankStepAvx512(slots0, fe0, fb0);
        out[1] = modeBankStepAvx512(slots1, fe1, fb1);
        return;
    }
    // Local copies whose address never leaves this function, so the stores to
    // x and y cannot force reloads of the pointers.
    const ModeBankSlots s0 = slots0, s1 = slots1;
    const bool driven0 = !(fe0 == 0.0 && fb0 == 0.0); // as the step chooses
    const bool driven1 = !(fe1 == 0.0 && fb1 == 0.0);
    if (driven0 && driven1)
        pairSteps<true, true>(s0, fe0, fb0, s1, fe1, fb1, out);
    else if (driven0)
        pairSteps<true, false>(s0, fe0, fb0, s1, fe1, fb1, out);
    else if (driven1)
        pairSteps<false, true>(s0, fe0, fb0, s1, fe1, fb1, out);
    else
        pairSteps<false, false>(s0, fe0, fb0, s1, fe1, fb1, out);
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

void modeBankStepPairAvx512(const ModeBankSlots& s0, double fe0, double fb0, const ModeBankSlots& s1,
                            double fe1, double fb1, ModeBankSums* out)
{
    out[0] = modeBankStepPortable(s0, fe0, fb0);
    out[1] = modeBankStepPortable(s1, fe1, fb1);
}

} // namespace qor

#endif
