#pragma once

#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace qor
{

// Inputs of the pole law shared by all slots of one voice update.
struct SlotLaw
{
    double f0e;    // effective fundamental: f0 * bendMul * glide, Hz
    double limit;  // 0.45 fs: slots at or above are silenced, as are those below 10 Hz
    double dsig;   // damper's extra decay rate 120 d^2, 1/s
    double xi0;    // (f0e / 500)^-mHf: the fundamental's part of xi
    double mDecay; // material ring time at 500 Hz, s
    double fs;
};

// Pole of one slot: a = r cos(w), b = r sin(w), with the 60 dB ring time
// T = mDecay * 3 xi / (2 + xi), xi = (f / 500)^-mHf, clamped to [0.004, 200] s.
// The decay rate is 6.908 / T: ln(1000) = 6.9078 written to four figures, as
// the page's engine writes it; the full-precision value would move every pole.
// xi is taken as (f0e / 500)^-mHf * ratio^-mHf (hfRatio, cached per table and
// material): the same value to a few ulp, which moves r = exp(-rate / fs) by
// far less than its own ulp since rate / fs is of order 1e-5.
// A silenced slot gets a = b = x = y = 0.
inline void slotCoefficient(const SlotLaw& law, double ratio, double hfRatio, double& a, double& b, double& x,
                            double& y)
{
    const double f = law.f0e * ratio;
    if (f >= law.limit || f < 10.0)
    {
        a = b = x = y = 0.0;
        return;
    }
    const double xi = law.xi0 * hfRatio;
    const double T = std::min(200.0, std::max(0.004, law.mDecay * 3.0 * xi / (2.0 + xi)));
    const double r = std::exp(-(6.908 / T + law.dsig) / law.fs);
    const double w = TWO_PI * f / law.fs;
    a = r * std::cos(w);
    b = r * std::sin(w);
}

// Slots [0, n) of one voice.
using SlotCoefficientsFn = void (*)(const SlotLaw& law, const double* ratio, const double* hfRatio, int n,
                                    double* a, double* b, double* x, double* y);

void slotCoefficientsPortable(const SlotLaw& law, const double* ratio, const double* hfRatio, int n,
                              double* a, double* b, double* x, double* y);

// Four slots at a time with the C library's AVX2 vector exp, sin and cos
// (glibc libmvec, within 4 ulp of the scalar functions); the arithmetic
// around them is the scalar code's, operation for operation. Call only where
// avx2Available() is true (CpuFeatures.h).
void slotCoefficientsAvx2(const SlotLaw& law, const double* ratio, const double* hfRatio, int n, double* a,
                          double* b, double* x, double* y);

SlotCoefficientsFn chooseSlotCoefficients();

} // namespace qor
