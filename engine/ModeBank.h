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
// in ascending order) and combines them as (l0 + l2) + (l1 + l3). Keep this
// order in every path (and the page's engine): floating-point sums depend on
// it, and the paths are tested to give the same samples.
using ModeBankStep = ModeBankSums (*)(const ModeBankSlots& s, double fe, double fb);

// Advances slots [0, hi) by n samples without input and writes the sums of
// each sample to out[0..n): the numbers of n steps with fe = fb = 0, so a
// voice with no force on it for a whole slice may take this path instead.
using ModeBankRing = void (*)(const ModeBankSlots& s, int n, ModeBankSums* out);

// Advances two voices by one sample: out[0] and out[1] and the slots of both
// are the numbers of step(s0, fe0, fb0) and step(s1, fe1, fb1). A driven
// voice's sums are a chain of dependent multiply-adds per sample; stepping two
// voices in one pass lets one's chain run while the other's waits.
using ModeBankStepPair = void (*)(const ModeBankSlots& s0, double fe0, double fb0, const ModeBankSlots& s1,
                                  double fe1, double fb1, ModeBankSums* out);

// One implementation of the bank: its step, its ring and its pair step give
// the same numbers.
struct ModeBankPath
{
    const char* name;
    ModeBankStep step;
    ModeBankRing ring;
    ModeBankStepPair pair;
};

ModeBankSums modeBankStepPortable(const ModeBankSlots& s, double fe, double fb);

// AVX2 + FMA; call only where avx2Available() is true (CpuFeatures.h).
ModeBankSums modeBankStepAvx2(const ModeBankSlots& s, double fe, double fb);

// AVX-512F for the rotation, the AVX2 step's lanes for the sums: the same
// samples as modeBankStepAvx2. Call only where avx512Available() is true.
ModeBankSums modeBankStepAvx512(const ModeBankSlots& s, double fe, double fb);

// The ring of the AVX-512 path: four samples per pass over the slots, so each
// slot's coefficients and gains are loaded once per four samples and the sums
// of the four samples run as independent chains.
void modeBankRingAvx512(const ModeBankSlots& s, int n, ModeBankSums* out);

// The pair step of the AVX-512 path: where both voices read the same gains
// (gi, gl, gr, gd: the engine's table), the sums of the two voices share the
// registers, the first voice's lanes in the low half and the second's in the
// high half, as the ring does for two samples.
void modeBankStepPairAvx512(const ModeBankSlots& s0, double fe0, double fb0, const ModeBankSlots& s1,
                            double fe1, double fb1, ModeBankSums* out);

extern const ModeBankPath modeBankPortable; // everywhere
extern const ModeBankPath modeBankAvx2;     // where avx2Available()
extern const ModeBankPath modeBankAvx512;   // where avx512Available()

// The fastest path this processor runs.
const ModeBankPath& chooseModeBankPath();

} // namespace qor
