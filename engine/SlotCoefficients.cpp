/*
 * Fills the pole coefficients of one voice's slots. The portable version runs the scalar
 * slotCoefficient on each slot. The AVX2 version does four slots per pass and leaves the last n
 * mod 4 slots to the scalar code. chooseSlotCoefficients picks one of them at run time from the
 * CPU's features. Builds without the AVX2 code forward the AVX2 entry point to the portable loop,
 * so the choice always links.
 */
#include "SlotCoefficients.h"

#include "CpuFeatures.h"

namespace qor
{

void slotCoefficientsPortable(const SlotLaw& law, const double* ratio, const double* hfRatio, int n,
                              double* a, double* b, double* x, double* y)
{
    for (int k = 0; k < n; ++k)
        slotCoefficient(law, ratio[k], hfRatio[k], a[k], b[k], x[k], y[k]);
}

SlotCoefficientsFn chooseSlotCoefficients()
{
    return avx2Available() ? slotCoefficientsAvx2 : slotCoefficientsPortable;
}

} // namespace qor

#if QOR_AVX2_CODE
#include <immintrin.h>

// glibc's vector math (libmvec), reached through libm's link script.
extern "C" __attribute__((target("avx2,fma"))) __m256d _ZGVdN4v_exp(__m256d);
extern "C" __attribute__((target("avx2,fma"))) __m256d _ZGVdN4v_sin(__m256d);
extern "C" __attribute__((target("avx2,fma"))) __m256d _ZGVdN4v_cos(__m256d);

namespace qor
{

// A function attribute rather than a pragma, so that clang builds it too.
__attribute__((target("avx2,fma"))) void slotCoefficientsAvx2(const SlotLaw& law, const double* ratio,
                                                                const double* hfRatio, int n, double* a, double* b,
                                                                double* x, double* y)
{
    const __m256d f0e = _mm256_set1_pd(law.f0e);
    const __m256d limit = _mm256_set1_pd(law.limit);
    const __m256d ten = _mm256_set1_pd(10.0);
    const __m256d xi0 = _mm256_set1_pd(law.xi0);
    const __m256d decay3 = _mm256_set1_pd(law.mDecay * 3.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d tMin = _mm256_set1_pd(0.004);
    const __m256d tMax = _mm256_set1_pd(200.0);
    const __m256d c6908 = _mm256_set1_pd(6.908);
    const __m256d dsig = _mm256_set1_pd(law.dsig);
    const __m256d fs = _mm256_set1_pd(law.fs);
    const __m256d twoPi = _mm256_set1_pd(TWO_PI);
    // Only the sign bit is set, so the xor below negates rate, matching -(…) in the scalar code.
    const __m256d signBit = _mm256_set1_pd(-0.0);

    // n rounded down to a multiple of 4: for n = 10 the vector loop covers slots 0..7 and the
    // scalar tail covers slots 8 and 9.
    const int n4 = n & ~3;
    for (int k = 0; k < n4; k += 4)
    {
        const __m256d f = _mm256_mul_pd(f0e, _mm256_loadu_pd(ratio + k));
        // Ordered compares (false for NaN), as the scalar f >= limit || f < 10:
        // a NaN frequency is not silenced on either path.
        const __m256d silent =
            _mm256_or_pd(_mm256_cmp_pd(f, limit, _CMP_GE_OQ), _mm256_cmp_pd(f, ten, _CMP_LT_OQ));
        // One bit per lane. 0xf means all four are silenced, so zeros are stored and exp, sin and
        // cos are skipped.
        const int silentMask = _mm256_movemask_pd(silent);
        if (silentMask == 0xf)
        {
            const __m256d z = _mm256_setzero_pd();
            _mm256_storeu_pd(a + k, z);
            _mm256_storeu_pd(b + k, z);
            _mm256_storeu_pd(x + k, z);
            _mm256_storeu_pd(y + k, z);
            continue;
        }
        const __m256d xi = _mm256_mul_pd(xi0, _mm256_loadu_pd(hfRatio + k));
        // min(200, max(0.004, T)) with the scalar code's NaN behaviour.
        const __m256d T = _mm256_min_pd(
            _mm256_max_pd(_mm256_div_pd(_mm256_mul_pd(decay3, xi), _mm256_add_pd(two, xi)), tMin), tMax);
        const __m256d rate = _mm256_add_pd(_mm256_div_pd(c6908, T), dsig);
        const __m256d r = _ZGVdN4v_exp(_mm256_div_pd(_mm256_xor_pd(rate, signBit), fs));
        const __m256d w = _mm256_div_pd(_mm256_mul_pd(twoPi, f), fs);
        __m256d va = _mm256_mul_pd(r, _ZGVdN4v_cos(w));
        __m256d vb = _mm256_mul_pd(r, _ZGVdN4v_sin(w));
        // andnot clears the silenced lanes and leaves the live lanes unchanged.
        va = _mm256_andnot_pd(silent, va);
        vb = _mm256_andnot_pd(silent, vb);
        _mm256_storeu_pd(a + k, va);
        _mm256_storeu_pd(b + k, vb);
        // x and y are rewritten only when some lane is silenced. Live lanes store back what they
        // loaded, so, as in the scalar code, a live slot's state is kept.
        if (silentMask != 0)
        {
            _mm256_storeu_pd(x + k, _mm256_andnot_pd(silent, _mm256_loadu_pd(x + k)));
            _mm256_storeu_pd(y + k, _mm256_andnot_pd(silent, _mm256_loadu_pd(y + k)));
        }
    }
    for (int k = n4; k < n; ++k)
        slotCoefficient(law, ratio[k], hfRatio[k], a[k], b[k], x[k], y[k]);
}

} // namespace qor

#else

namespace qor
{

void slotCoefficientsAvx2(const SlotLaw& law, const double* ratio, const double* hfRatio, int n, double* a,
                          double* b, double* x, double* y)
{
    // Same results as the portable path, under the name chooseSlotCoefficients refers to.
    slotCoefficientsPortable(law, ratio, hfRatio, n, a, b, x, y);
}

} // namespace qor

#endif
