// Pole radius and angle of every mode slot of a voice from its pitch, the
// material law and the damper.
#include "Engine.h"
#include "SlotCoefficients.h"

#include <algorithm>
#include <cmath>

namespace qor
{

void Engine::updateVoice(Voice& v)
{
    if (hfRatioStale || hfRatioExponent != mHf)
        refreshHfRatio();
    const double f0e = v.f0 * bendMul * v.glide;
    const int n = nSlots; // of the engine, not of the voice
    const SlotLaw law{f0e, 0.45 * fs, 120.0 * v.d * v.d, std::pow(f0e / 500.0, -mHf), mDecay, fs};
    slotCoefficients(law, ratio, hfRatio, n, v.a, v.b, v.x, v.y);
    for (int k = n; k < v.kmax; ++k)
        v.x[k] = v.y[k] = 0.0; // slots no longer in use

    v.kmax = n;
    v.hi = std::min(v.hi, n);
    v.w0 = TWO_PI * f0e / fs;
    v.symGain = sympathyGain(v.a, v.b, gi, ratio, v.w0, n);
    v.fresh = false;
}

// Largest sympathy gain (force per strike velocity of the other voices) that
// keeps the voice stable whoever drives it. A slot of pole radius r driven by
// a coupled slot at its own frequency grows at most by c gi^2 / 2 per sample
// against its loss 1 - r, about (1 - r^2) / 2. Slots whose resonances overlap
// (the sub-partials of one degree) answer a drive at that frequency together,
// so each slot's loss is set against the summed gi^2 of its overlapping
// neighbours (slots are near frequency order: four on either side). The same
// bound on both sides of every pair of slots (and on the common motion of
// unison voices, which hear each other's mean) keeps the loop gain below the
// loss. Half the bound leaves a margin for the delay's phase and the other
// incidentals. w0: the voice's angular frequency per sample.
double Engine::sympathyGain(const double* a, const double* b, const double* gi, const double* ratio,
                            double w0, int n)
{
    // A slot rings when it is struck and its pole lies inside the unit
    // circle and off the origin (silenced slots have a = b = 0); NaN fails.
    double loss[M];
    bool rings[M];
    for (int k = 0; k < n; ++k)
    {
        loss[k] = 1.0 - (a[k] * a[k] + b[k] * b[k]);
        rings[k] = gi[k] * gi[k] > 1e-12 && loss[k] > 0.0 && loss[k] < 1.0;
    }
    double bound = 1e300;
    for (int k = 0; k < n; ++k)
    {
        if (!rings[k])
            continue;
        double overlap = 0.0;
        for (int j = std::max(0, k - 4); j < std::min(n, k + 5); ++j)
            if (rings[j] && w0 * std::fabs(ratio[j] - ratio[k]) <= 0.5 * (loss[j] + loss[k]))
                overlap += gi[j] * gi[j];
        bound = std::min(bound, loss[k] / overlap);
    }
    return bound < 1e300 ? 0.5 * bound : 0.0;
}

void Engine::refreshHfRatio()
{
    for (int k = 0; k < M; ++k)
        hfRatio[k] = std::pow(ratio[k], -mHf);
    hfRatioExponent = mHf;
    hfRatioStale = false;
}

} // namespace qor
