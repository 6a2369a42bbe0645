#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <utility>
#include <vector>

namespace qor
{

// One key press: MIDI note and velocity, start and hold time in seconds.
struct RenderedNote
{
    int note;
    int velocity;
    double start;
    double length;
};

constexpr double presetRenderRate = 48000.0;

// Renders the notes with the factory program `program` applied to a fresh
// processor, at 48 kHz in blocks of 512 samples, the hall included: the
// worker's cycle runs once on this thread to build the mode table and the
// room responses before the first note. `overrides` (parameter id, real value)
// are set after the program. Returns `seconds` of stereo output.
juce::AudioBuffer<float> renderProgram(int program, const std::vector<RenderedNote>& notes, double seconds,
                                       const std::vector<std::pair<std::string, double>>& overrides = {});

// A low, a middle and a high note (C2, C4, C6), each soft then loud.
std::vector<RenderedNote> testPhrase();

// One mezzo-forte middle C held for half a second.
RenderedNote mezzoForteNote();

} // namespace qor
