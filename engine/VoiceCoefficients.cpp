// Pole radius and angle of every mode slot of a voice from its pitch, the
// material law and the damper.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace qor
{

namespace
{
constexpr double TWO_PI = 6.283185307179586;
}

void Engine::updateVoice(Voice& v)
{
    const double f0e = v.f0 * bendMul * v.glide;
    const double limit = 0.45 * fs;
    const double dsig = 120.0 * v.d * v.d; // damper's extra decay rate, 1/s
    const int n = nSlots;

    for (int k = 0; k < n; ++k)
    {
        const double f = f0e * ratio[k];
        if (f >= limit || f < 10.0)
        {
            v.a[k] = v.b[k] = v.x[k] = v.y[k] = 0.0;
            continue;
        }
        // 60 dB ring time: mDecay at 500 Hz, tending to 3 mDecay below.
        const double xi = std::pow(f / 500.0, -mHf);
        const double T = std::min(200.0, std::max(0.004, mDecay * 3.0 * xi / (2.0 + xi)));
        const double r = std::exp(-(6.908 / T + dsig) / fs);
        const double w = TWO_PI * f / fs;
        v.a[k] = r * std::cos(w);
        v.b[k] = r * std::sin(w);
    }
    for (int k = n; k < v.kmax; ++k)
        v.x[k] = v.y[k] = 0.0; // slots no longer in use

    v.kmax = n;
    v.hi = std::min(v.hi, n);
    v.w0 = TWO_PI * f0e / fs;
    v.fresh = false;
}

} // namespace qor
