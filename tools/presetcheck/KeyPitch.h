#pragma once

#include "PresetRender.h"

namespace qor
{

// The pitch a note is heard at, against its key: the spectral peak nearest
// the key of one note, searched within +-60 cents (a peak at the edge means
// none near the key), over one second: a struck note's from 0.3 s after the
// strike (the Glide incidental's rise at the strike has settled), a bowed
// note's from 0.5 s on, by when the bow must have locked. A bowed note whose
// pitch still moves is caught by the halves of its second: its cents are those
// of the whole second or of either half, whichever lies farthest from the
// key. shareDb: the share of the second's power that the whole second's peak
// carries, in dB. Measured on a renderer made with closeMicOnly: a room's
// dense response tilts a partial's peak in a one-second window by up to 15
// cents at C2, which no listener hears as the pitch.
struct KeyPitch
{
    double cents = 0.0;
    double shareDb = -200.0;
};
constexpr int keyPitchVelocity = 80; // the report's velocity (a bowed program's middle one)
KeyPitch keyPitch(ProgramRenderer& renderer, int note, int velocity = keyPitchVelocity);
Overrides closeMicOnly(Overrides overrides);

// A note plays its key: its peak lies within 10 cents of the key and carries
// a share of the sound a listener hears as the note's pitch.
constexpr double pitchLimitCents = 10.0;
constexpr double keyShareFloorDb = -25.0;
bool playsKey(const KeyPitch& pitch);

// The report's octaves C2, C3, C4, C5 and C6, and its semitones between them.
constexpr int reportOctaves = 5;
constexpr int octaveNote(int octave)
{
    return 36 + 12 * octave;
}
constexpr int firstReportNote = octaveNote(0);
constexpr int lastReportNote = octaveNote(reportOctaves - 1);

// A bowed program is played at every velocity: soft, middle and hard.
constexpr int bowedVelocities[] = {40, 80, 120};

// Every semitone from C2 to C6 at one velocity.
struct SemitoneSweep
{
    KeyPitch pitch[lastReportNote - firstReportNote + 1];
    int misses = 0;             // notes that do not play their key
    double worstCents = 0.0;    // farthest from the key
    double lowestShareDb = 0.0; // least of the sound on the key
};
SemitoneSweep semitoneSweep(ProgramRenderer& close, int velocity);

} // namespace qor
