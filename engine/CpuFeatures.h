#pragma once

// The engine's vector code. On x86-64 the mode bank and the slot coefficients
// have an AVX2 + FMA version beside the portable one, and the mode bank an
// AVX-512 one too, compiled by function attribute (the rest of the engine
// stays baseline x86-64) and chosen at run time. QOR_AVX2_CODE says whether
// this build contains them: 1 on x86-64 unless the build defines
// QOR_PORTABLE_KERNELS (the CMake option of that name), else 0. Where it is 0
// the *Avx2 and *Avx512 functions are the portable ones.
#if defined(__x86_64__) && !defined(QOR_PORTABLE_KERNELS)
#define QOR_AVX2_CODE 1
#else
#define QOR_AVX2_CODE 0
#endif

namespace qor
{

// True when this build contains the AVX2 code and this processor runs it
// (AVX2 and FMA).
bool avx2Available();

// True when this build contains the vector code and this processor runs its
// AVX-512 part (AVX-512F and VL, besides AVX2 and FMA).
bool avx512Available();

} // namespace qor
