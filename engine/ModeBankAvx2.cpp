// Vector mode bank: four slots per AVX2 register, fused multiply-adds, the same
// lane layout as the portable step (see CpuFeatures.h for when it is built).
#include "ModeBank.h"

#include "CpuFeatures.h"

#if QOR_AVX2_CODE
#include "ModeBankLanes.h"

namespace qor
{

namespace
{

// All whole groups of four; returns the first slot of the tail.
template <bool Driven>
QOR_AVX2_INLINE int groups(const ModeBankSlots& s, __m256d vfe, __m256d vfb, lanes::Sums& acc)
{
    int k = 0;
    for (; k + 4 <= s.hi; k += 4)
        lanes::group4<Driven>(s, k, vfe, vfb, acc);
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
    lanes::Sums acc{z, z, z, z};
    const int done =
        fe == 0.0 && fb == 0.0 ? groups<false>(s, vfe, vfb, acc) : groups<true>(s, vfe, vfb, acc);
    return lanes::finish(s, done, fe, fb, acc);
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
