#pragma once

// Rendering timed MIDI through a processor, as a host's blocks do, for tests that
// compare renders sample for sample.

#include "QorProcessor.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace qor::test
{

// MIDI messages at sample positions from the start of a render, in time order.
using Phrase = std::vector<std::pair<int, juce::MidiMessage>>;

// C2, C4 and C6 one after another, then a chord around C4 (C3, G3, E4, B4), each held
// and released: the registers and the voices of a program.
inline Phrase registersAndChord(int noteSamples)
{
    using M = juce::MidiMessage;
    Phrase phrase;
    int t = 0;
    for (const int note : {36, 60, 84})
    {
        phrase.push_back({t, M::noteOn(1, note, (juce::uint8)100)});
        phrase.push_back({t + noteSamples * 3 / 4, M::noteOff(1, note)});
        t += noteSamples;
    }
    for (const int note : {48, 55, 64, 71})
        phrase.push_back({t, M::noteOn(1, note, (juce::uint8)90)});
    for (const int note : {48, 55, 64, 71})
        phrase.push_back({t + noteSamples * 3 / 2, M::noteOff(1, note)});
    return phrase;
}

// Renders `length` samples (a whole number of blocks) of the phrase through a prepared
// processor in host blocks of `blockSize` samples and returns them interleaved (left,
// right). `beforeBlock`, when given, runs before each block with the block's first sample.
inline std::vector<float> renderPhrase(QorProcessor& p, const Phrase& phrase, int length, int blockSize,
                                       const std::function<void(int)>& beforeBlock = {})
{
    std::vector<float> out;
    out.reserve(2 * (size_t)length);
    juce::AudioBuffer<float> buffer(2, blockSize);
    size_t next = 0;
    for (int t = 0; t < length; t += blockSize)
    {
        if (beforeBlock)
            beforeBlock(t);
        juce::MidiBuffer midi;
        for (; next < phrase.size() && phrase[next].first < t + blockSize; ++next)
            midi.addEvent(phrase[next].second, phrase[next].first - t);
        p.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back(buffer.getSample(0, i));
            out.push_back(buffer.getSample(1, i));
        }
    }
    return out;
}

// The largest difference between two renders against the peak of the second, in dB
// (-400 when they are the same).
inline double differenceToPeakDb(const std::vector<float>& x, const std::vector<float>& reference)
{
    double difference = 0.0, peak = 0.0;
    for (size_t i = 0; i < reference.size() && i < x.size(); ++i)
    {
        difference = std::max(difference, std::abs((double)x[i] - reference[i]));
        peak = std::max(peak, std::abs((double)reference[i]));
    }
    return difference > 0.0 ? 20.0 * std::log10(difference / peak) : -400.0;
}

} // namespace qor::test
