#include "ModeBank.h"

namespace qor
{

ModeBankSums modeBankStepPortable(const ModeBankSlots& s, double fe, double fb)
{
    double* const x = s.x;
    double* const y = s.y;
    double sL[4] = {0, 0, 0, 0}, sR[4] = {0, 0, 0, 0}, sU[4] = {0, 0, 0, 0}, sV[4] = {0, 0, 0, 0};

    for (int k = 0; k < s.hi; ++k)
    {
        const int j = k & 3;
        const double t = x[k] + (fe * s.vg[k] + fb) * s.gi[k];
        const double xn = s.a[k] * t - s.b[k] * y[k];
        const double yn = s.b[k] * t + s.a[k] * y[k];
        x[k] = xn;
        y[k] = yn;
        sL[j] += s.gl[k] * xn;
        sR[j] += s.gr[k] * xn;
        sU[j] += s.gd[k] * yn;
        sV[j] += s.gi[k] * xn;
    }
    return {(sL[0] + sL[2]) + (sL[1] + sL[3]), (sR[0] + sR[2]) + (sR[1] + sR[3]),
            (sU[0] + sU[2]) + (sU[1] + sU[3]), (sV[0] + sV[2]) + (sV[1] + sV[3])};
}

ModeBankStep chooseModeBankStep()
{
    return modeBankAvx2Supported() ? modeBankStepAvx2 : modeBankStepPortable;
}

} // namespace qor
