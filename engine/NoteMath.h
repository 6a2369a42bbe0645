#pragma once

#include <cmath>

namespace qor
{

// Rounding of choice values and counts: floor(x + 0.5). Not std::round, which
// rounds halves away from zero (-0.5 to -1, where this gives 0); the page's
// engine rounds the same way.
inline int rounded(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// Nominal frequency of a MIDI note, Hz (A4 = 69 = 440 Hz).
inline double noteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

} // namespace qor
