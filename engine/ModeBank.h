#pragma once

namespace qor
{

// The slots of one voice as the mode bank reads and writes them.
struct ModeBankSlots
{
    double* x;
    double* y;
    const double* a;
    const double* b;
    const double* vg;
    const double* gi;
    const double* gl;
    const double* gr;
    const double* gd;
    int hi; // slots [0, hi) are advanced
};

// Sums over the slots after one sample: the two pickups and the strike point.
struct ModeBankSums
{
    double oL, oR, us, vs;
};

// Advances slots [0, hi) by one sample under the exciter force fe (shaped by
// vg) and the incidental force fb:
//   t = x + (fe*vg + fb)*gi;  x' = a*t - b*y;  y' = b*t + a*y
// and returns oL = sum gl*x', oR = sum gr*x', us = sum gd*y', vs = sum gi*x'.
// Every implementation sums in four lanes (lane j takes the slots k = j mod 4
// in ascending order) and combines them as (l0 + l2) + (l1 + l3).
using ModeBankStep = ModeBankSums (*)(const ModeBankSlots& s, double fe, double fb);

ModeBankSums modeBankStepPortable(const ModeBankSlots& s, double fe, double fb);

// AVX2 + FMA; call only where avx2Available() is true (CpuFeatures.h).
ModeBankSums modeBankStepAvx2(const ModeBankSlots& s, double fe, double fb);

// The fastest step this processor runs.
ModeBankStep chooseModeBankStep();

} // namespace qor
