#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qor
{

using Overrides = std::vector<std::pair<std::string, double>>;

// A four-note chord (C4, E4, G4, C5, velocity 80) against the sum of the same
// four notes rendered alone: the level of the chord's first two seconds over
// that of the sum, in dB (0 for voices that do not interact).
double chordAgainstSum(int program, const Overrides& overrides = {});

// The spectral peak nearest the key of one note (velocity 80, held 1.5 s),
// measured over 0.3 to 1.3 s after the strike (bowed notes have locked by
// then): its distance from the key in cents, searched within +-60 cents (a
// peak at the edge means none near the key), and the share of the passage's
// power that it carries, in dB.
struct KeyPitch
{
    double cents = 0.0;
    double shareDb = -200.0;
};
KeyPitch keyPitch(int program, int note, const Overrides& overrides = {});

} // namespace qor
