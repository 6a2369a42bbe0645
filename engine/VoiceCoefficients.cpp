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
    v.fresh = false;
}

void Engine::refreshHfRatio()
{
    for (int k = 0; k < M; ++k)
        hfRatio[k] = std::pow(ratio[k], -mHf);
    hfRatioExponent = mHf;
    hfRatioStale = false;
}

} // namespace qor
