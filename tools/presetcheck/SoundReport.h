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

} // namespace qor
