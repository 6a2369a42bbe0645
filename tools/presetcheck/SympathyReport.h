#pragma once

#include "PresetRender.h"

namespace qor
{

// How much a held note hears another through the Sympathy incidental: a
// soft C3 is held, a loud note an interval above it is struck 0.25 s later,
// and the held voice's own energy in its partials that lie within 0.5 % of a
// partial of the struck note, summed over the second after the strike, is
// compared with Sympathy at 1 and at 0, in dB. Measured in the engine alone
// (the program's table and snapshot), so the struck voice's own sound is not
// counted. Velocities 0..1 as the engine takes them.
struct IntervalHeard
{
    double gainDb = 0.0; // Sympathy 1 against 0
    // The closest pair of partials that the strikes drive (strike gain above
    // 1 % of the table's), one of each note: their distance in bandwidths of
    // the held partial. A drive further off than its bandwidth barely moves a
    // partial, whatever the coupling.
    double closestPairBandwidths = 0.0;
};
struct SympathyHeard
{
    IntervalHeard octave; // C4 struck
    IntervalHeard fifth;  // G3 struck
};
SympathyHeard sympathyHeard(int program, double heldVelocity, const Overrides& overrides = {});

// The held note touched (as the engine test of the coupling) or played softly,
// and the struck note's velocity.
constexpr double sympathyTouchedVelocity = 0.05;
constexpr double sympathySoftVelocity = 40.0 / 127.0;
constexpr double sympathyStruckVelocity = 0.9;
// Partials within this fraction of each other are shared.
constexpr double sympathySharedTolerance = 0.005;

} // namespace qor
