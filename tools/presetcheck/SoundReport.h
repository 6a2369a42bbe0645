#pragma once

#include "PresetRender.h"

namespace qor
{

// A four-note chord (C4, E4, G4, C5, velocity 80) against the sum of the same
// four notes rendered alone: the level of the chord's first two seconds over
// that of the sum, in dB (0 for voices that do not interact).
double chordAgainstSum(ProgramRenderer& renderer);
double chordAgainstSum(int program, const Overrides& overrides = {});

// The spectral peak nearest the key of one note (velocity 80, held 1.5 s),
// measured over 0.3 to 1.3 s after the strike (bowed notes have locked and
// the Glide incidental's rise at the strike has settled by then): its distance from the key in cents,
// searched within +-60 cents (a peak at the edge means none near the key), and the share of the passage's
// power that it carries, in dB. Measured on a renderer made with
// closeMicOnly: a room's dense response tilts a partial's peak in a one-second
// window by up to 15 cents at C2, which no listener hears as the pitch.
struct KeyPitch
{
    double cents = 0.0;
    double shareDb = -200.0;
};
KeyPitch keyPitch(ProgramRenderer& renderer, int note);
Overrides closeMicOnly(Overrides overrides);
KeyPitch keyPitch(int program, int note, const Overrides& overrides = {});

// A note plays its key: its peak lies within 10 cents of the key and carries
// a share of the sound a listener hears as the note's pitch.
constexpr double pitchLimitCents = 10.0;
constexpr double keyShareFloorDb = -25.0;
bool playsKey(const KeyPitch& pitch);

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
constexpr int reportOctaves = 5;
constexpr int octaveNote(int octave)
{
    return 36 + 12 * octave;
}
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
