#pragma once

#include <cmath>

namespace qor
{

// The engine's slow steps (the table morph, the smoothing of Es, Glide,
// portamento, the damper and each voice's housekeeping) run at control points:
// every SLICE_MAX samples of the engine's own sample clock, counted from its
// reset. A slice ends at every control point as well as where the caller ends
// it (block ends, MIDI events), so the slow steps fall on the same samples
// whatever the host's block size. Their coefficients are given per 128 samples
// at 48 kHz (2.67 ms) and follow time at other rates.

// Coefficient of a one-pole step x += c' (target - x) taken every SLICE_MAX
// samples at rate fs, when c is its coefficient per 128 samples at 48 kHz:
// 1 - (1 - c)^(48000 / fs), exactly c at 48 kHz. The exact comparison with
// 48000 is deliberate: the formula itself gives c only to within an ulp there,
// and the 48 kHz sound is pinned.
inline double controlCoefficient(double c, double fs)
{
    return fs == 48000.0 ? c : 1.0 - std::pow(1.0 - c, 48000.0 / fs);
}

} // namespace qor
