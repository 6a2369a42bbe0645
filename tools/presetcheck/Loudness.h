#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qor
{

// Level figures of a stereo passage at 48 kHz.
struct Levels
{
    double peak = 0.0;              // largest absolute sample, linear
    double rmsDb = -200.0;          // RMS of both channels over the passage, dBFS
    double loudness = -200.0;       // largest momentary loudness (400 ms, K-weighted), LUFS
    double strikeLoudness = -200.0; // the same over 100 ms windows: the loudness of a strike
    double integrated = -200.0;     // gated loudness of the whole passage (BS.1770), LUFS
};

// Measures samples [start, end) of a 48 kHz stereo buffer. The K-weighting,
// the momentary window and the integrated loudness's gates (-70 LUFS, then
// 10 LU below the mean) follow ITU-R BS.1770; the window maxima are ungated.
Levels measureLevels(const juce::AudioBuffer<float>& buffer, int start, int end);

} // namespace qor
