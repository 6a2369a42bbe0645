/*
 * Reports at run time whether this processor can run the build's AVX2 and AVX-512 code; both are
 * false when the build lacks that code.
 */
#include "CpuFeatures.h"

namespace qor
{

bool avx2Available()
{
#if QOR_AVX2_CODE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool avx512Available()
{
#if QOR_AVX2_CODE
    __builtin_cpu_init();
    // The AVX-512 answer also requires AVX2 and FMA.
    return avx2Available() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

} // namespace qor
