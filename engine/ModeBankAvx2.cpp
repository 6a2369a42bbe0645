// Vector mode bank: four slots per AVX2 register, fused multiply-adds, the same
// lane layout as the portable step. Compiled for AVX2 by function attribute so
// the rest of the engine stays baseline x86-64; chosen at run time.
#include "ModeBank.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qor
{

bool modeBankAvx2Supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

__attribute__((target("avx2,fma"))) ModeBankSums modeBankStepAvx2(const ModeBankSlots& s, double fe,
                                                                  double fb)
{
    // Local restrict copies: the stores to x and y must not force reloads of the pointers.
    double* __restrict const x = s.x;
    double* __restrict const y = s.y;
    const double* __restrict const pa = s.a;
    const double* __restrict const pb = s.b;
    const double* __restrict const pvg = s.vg;
    const double* __restrict const pgi = s.gi;
    const double* __restrict const pgl = s.gl;
    const double* __restrict const pgr = s.gr;
    const double* __restrict const pgd = s.gd;
    const int hi = s.hi;
    const __m256d vfe = _mm256_set1_pd(fe);
    const __m256d vfb = _mm256_set1_pd(fb);
    __m256d sL = _mm256_setzero_pd(), sR = _mm256_setzero_pd();
    __m256d sU = _mm256_setzero_pd(), sV = _mm256_setzero_pd();

    const int hi4 = hi & ~3;
    if (fe == 0.0 && fb == 0.0)
    {
        // Free ringing: no input, t = x (same numbers as the driven loop).
        for (int k = 0; k < hi4; k += 4)
        {
            const __m256d a = _mm256_loadu_pd(pa + k);
            const __m256d b = _mm256_loadu_pd(pb + k);
            const __m256d xo = _mm256_loadu_pd(x + k);
            const __m256d yo = _mm256_loadu_pd(y + k);
            const __m256d xn = _mm256_fmsub_pd(a, xo, _mm256_mul_pd(b, yo));
            const __m256d yn = _mm256_fmadd_pd(b, xo, _mm256_mul_pd(a, yo));
            _mm256_storeu_pd(x + k, xn);
            _mm256_storeu_pd(y + k, yn);
            sL = _mm256_fmadd_pd(_mm256_loadu_pd(pgl + k), xn, sL);
            sR = _mm256_fmadd_pd(_mm256_loadu_pd(pgr + k), xn, sR);
            sU = _mm256_fmadd_pd(_mm256_loadu_pd(pgd + k), yn, sU);
            sV = _mm256_fmadd_pd(_mm256_loadu_pd(pgi + k), xn, sV);
        }
    }
    else
        for (int k = 0; k < hi4; k += 4)
        {
            const __m256d gi = _mm256_loadu_pd(pgi + k);
            const __m256d a = _mm256_loadu_pd(pa + k);
            const __m256d b = _mm256_loadu_pd(pb + k);
            const __m256d yo = _mm256_loadu_pd(y + k);
            const __m256d drive = _mm256_fmadd_pd(vfe, _mm256_loadu_pd(pvg + k), vfb);
            const __m256d t = _mm256_fmadd_pd(drive, gi, _mm256_loadu_pd(x + k));
            const __m256d xn = _mm256_fmsub_pd(a, t, _mm256_mul_pd(b, yo));
            const __m256d yn = _mm256_fmadd_pd(b, t, _mm256_mul_pd(a, yo));
            _mm256_storeu_pd(x + k, xn);
            _mm256_storeu_pd(y + k, yn);
            sL = _mm256_fmadd_pd(_mm256_loadu_pd(pgl + k), xn, sL);
            sR = _mm256_fmadd_pd(_mm256_loadu_pd(pgr + k), xn, sR);
            sU = _mm256_fmadd_pd(_mm256_loadu_pd(pgd + k), yn, sU);
            sV = _mm256_fmadd_pd(gi, xn, sV);
        }

    alignas(32) double l[4][4];
    _mm256_store_pd(l[0], sL);
    _mm256_store_pd(l[1], sR);
    _mm256_store_pd(l[2], sU);
    _mm256_store_pd(l[3], sV);
    for (int k = hi4; k < hi; ++k)
    {
        const int j = k & 3;
        const double t = __builtin_fma(__builtin_fma(fe, pvg[k], fb), pgi[k], x[k]);
        const double xn = __builtin_fma(pa[k], t, -(pb[k] * y[k]));
        const double yn = __builtin_fma(pb[k], t, pa[k] * y[k]);
        x[k] = xn;
        y[k] = yn;
        l[0][j] = __builtin_fma(pgl[k], xn, l[0][j]);
        l[1][j] = __builtin_fma(pgr[k], xn, l[1][j]);
        l[2][j] = __builtin_fma(pgd[k], yn, l[2][j]);
        l[3][j] = __builtin_fma(pgi[k], xn, l[3][j]);
    }
    return {(l[0][0] + l[0][2]) + (l[0][1] + l[0][3]), (l[1][0] + l[1][2]) + (l[1][1] + l[1][3]),
            (l[2][0] + l[2][2]) + (l[2][1] + l[2][3]), (l[3][0] + l[3][2]) + (l[3][1] + l[3][3])};
}

} // namespace qor

#else

namespace qor
{

bool modeBankAvx2Supported()
{
    return false;
}

ModeBankSums modeBankStepAvx2(const ModeBankSlots& s, double fe, double fb)
{
    return modeBankStepPortable(s, fe, fb);
}

} // namespace qor

#endif
