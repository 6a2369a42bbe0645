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
    double sL[4] = {}, sR[4] = {}, sU[4] = {}, sV[4] = {};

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
    auto combine = [](const double* m) { return (m[0] + m[2]) + (m[1] + m[3]); };
    return {combine(sL), combine(sR), combine(sU), combine(sV)};
}

ModeBankStep chooseModeBankStep()
{
    return modeBankAvx2Supported() ? modeBankStepAvx2 : modeBankStepPortable;
}

} // namespace qor
