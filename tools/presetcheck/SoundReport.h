#pragma once

#include "KeyPitch.h"
#include "PresetRender.h"

namespace qor
{

// A four-note chord (C4, E4, G4, C5, velocity 80) against the sum of the same
// four notes rendered alone: the level of the chord's first two seconds over
// that of the sum, in dB (0 for voices that do not interact).
double chordAgainstSum(ProgramRenderer& renderer);
double chordAgainstSum(int program, const Overrides& overrides = {});

// The phrase the programs are balanced on: C2, C4, C6 and the chord, at
// velocity 40, then 80, then 120, one a second, each held 0.6 s.
std::vector<RenderedNote> levelPhrase();

// The phrase's gated loudness (LUFS) and its peak (dBFS).
struct PhraseLevels
{
    double loudness = -200.0;
    double peakDb = -200.0;
};
PhraseLevels phraseLevels(ProgramRenderer& renderer);

// A middle C at velocity 120 against one at velocity 20, each held 1 s: the
// difference of their loudest 400 ms, in dB.
double velocityRange(ProgramRenderer& renderer);

// Everything above for one program; the pitch at C2, C3, C4, C5 and C6.
struct ProgramSound
{
    KeyPitch pitch[reportOctaves];
    double chord = 0.0;
    PhraseLevels phrase;
    double velocityRange = 0.0;
};
ProgramSound programSound(int program, const Overrides& overrides = {});
// The pitch alone (the other figures left at their defaults).
ProgramSound programPitch(int program, const Overrides& overrides = {});

} // namespace qor
