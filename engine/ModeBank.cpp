#include "ModeBank.h"

namespace qor
{

ModeBankSums modeBankStepPortable(const ModeBankSlots& s, double fe, double fb)
{
    double* __restrict const x = s.x;
    double* __restrict const y = s.y;
    const double* __restrict const a = s.a;
    const double* __restrict const b = s.b;
    const double* __restrict const vg = s.vg;
    const double* __restrict const gi = s.gi;
    const double* __restrict const gl = s.gl;
    const double* __restrict const gr = s.gr;
    const double* __restrict const gd = s.gd;
    double sL[4] = {0, 0, 0, 0}, sR[4] = {0, 0, 0, 0}, sU[4] = {0, 0, 0, 0}, sV[4] = {0, 0, 0, 0};

    for (int k = 0; k < s.hi; ++k)
    {
        const int j = k & 3;
        const double t = x[k] + (fe * vg[k] + fb) * gi[k];
        const double xn = a[k] * t - b[k] * y[k];
        const double yn = b[k] * t + a[k] * y[k];
        x[k] = xn;
        y[k] = yn;
        sL[j] += gl[k] * xn;
        sR[j] += gr[k] * xn;
        sU[j] += gd[k] * yn;
        sV[j] += gi[k] * xn;
    }
    return {(sL[0] + sL[2]) + (sL[1] + sL[3]), (sR[0] + sR[2]) + (sR[1] + sR[3]),
            (sU[0] + sU[2]) + (sU[1] + sU[3]), (sV[0] + sV[2]) + (sV[1] + sV[3])};
}

ModeBankStep chooseModeBankStep()
{
    return modeBankAvx2Supported() ? modeBankStepAvx2 : modeBankStepPortable;
}

} // namespace qor
