// A voice's housekeeping at the end of each control period: its energy and the
// bound on it, the smoothed energy Es, the range of slots still rendered, and
// the test that frees it.
#include "Engine.h"

#include <cmath>

namespace qor
{

// At the end of each control period: the voice's energy, its bound, Es, the
// rendered range and the test that frees it. fmax: the largest |F| over the period.
void Engine::housekeep(Voice& v, double fmax)
{
    double E = 0.0;
    int top = 0;
    for (int k = 0; k < v.hi; ++k)
    {
        const double e = v.x[k] * v.x[k] + v.y[k] * v.y[k];
        E += e;
        if (e > 1e-10)
            top = k + 1;
        if (e < 1e-24)
            v.x[k] = v.y[k] = 0.0; // no lingering denormals
    }

    if (!(E < 1e9))
    {
        // Runaway or not a number: silence the voice in place.
        for (int k = 0; k < M; ++k)
            v.x[k] = v.y[k] = 0.0;
        E = 0.0;
        top = 0;
        v.us = v.vs = 0.0;
        v.ex = Excitation::none;
        v.Fp = 0.0; // the bow's memory of the runaway force
    }
    else if (E > 30.0)
    {
        const double s = std::sqrt(30.0 / E);
        for (int k = 0; k < v.hi; ++k)
        {
            v.x[k] *= s;
            v.y[k] *= s;
        }
        E = 30.0;
    }
    v.E = E;
    v.Es += energyStep * (E / E_REF - v.Es);

    // Once left to ring, render only up to the highest audible slot.
    v.hi = (fmax > 1e-4 || v.ex != Excitation::none) ? v.kmax : top;

    if (top == 0 && v.ex == Excitation::none && !v.held && !v.sust && v.th == 0 && !v.pkOn && fmax < 1e-6)
        v.active = false;
}

} // namespace qor
