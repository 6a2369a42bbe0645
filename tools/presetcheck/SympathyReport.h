#pragma once

#include "PresetRender.h"

namespace qor
{

// How much a held note hears another through the Sympathy incidental: a soft
// C3 is held, a loud note an interval above it is struck 0.25 s later, and the
// held voice's own energy in its partials that lie within 0.5 % of a partial
// of the struck note, summed over the second after the strike, is compared
// with Sympathy at 1 and at 0, in dB. Measured in the engine alone (the
// program's table and snapshot), so the struck voice's own sound is not
// counted.
struct IntervalHeard
{
    double gainDb = 0.0;    // Sympathy 1 against 0
    int sharedPartials = 0; // sounding partials of the held note near one of the struck note's
};
struct SympathyHeard
{
    IntervalHeard octave; // C4 struck
    IntervalHeard fifth;  // G3 struck
};
SympathyHeard sympathyHeard(int program, const Overrides& overrides = {});

// The velocities (MIDI) of the held and the struck note.
constexpr int sympathyHeldVelocity = 40;
constexpr int sympathyStruckVelocity = 120;
// Partials within this fraction of each other are shared.
constexpr double sympathySharedTolerance = 0.005;

} // namespace qor
