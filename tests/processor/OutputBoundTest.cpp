// Every output sample stays within -1..1 whatever the width and pan: a loud
// eight-note chord rendered over a table of both.

#include "ProcessorFixture.h"

#include <cstdio>

using namespace qor;

namespace
{
// Peak magnitude of a hard eight-note chord at full velocity, hall included.
float chordPeak(double width, double pan)
{
    QorProcessor p;
    QorProcessorTestAccess::stopWorker(p);
    p.workerClock = [] { return (juce::uint32)1000; };
    p.setParameterById("hard", 1);
    p.setParameterById("width", width);
    p.setParameterById("pan", pan);

    constexpr int blockSize = 512;
    p.prepareToPlay(48000.0, blockSize);
    p.workerCycle(); // the table and the hall's responses
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer none;
    p.processBlock(buffer, none);
    p.prepareToPlay(48000.0, blockSize); // the convolution takes its response now

    float peak = 0.0f;
    for (int b = 0; b < 94; ++b) // 1 s
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (const int note : {36, 43, 48, 52, 55, 60, 64, 67})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)127), 0);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                peak = std::max(peak, std::abs(buffer.getSample(ch, i)));
    }
    return peak;
}

using OutputBound = ProcessorFixture;
} // namespace

TEST_F(OutputBound, EverySampleStaysWithinFullScaleAtEveryWidthAndPan)
{
    for (const double width : {0.0, 0.5, 1.0})
        for (const double pan : {0.0, 0.5, 1.0})
        {
            const float peak = chordPeak(width, pan);
            std::printf("[ figures  ] loud chord, width %.1f, pan %.1f: peak %.4f\n", width, pan, peak);
            EXPECT_LE(peak, 1.0f) << "width " << width << ", pan " << pan;
            EXPECT_GT(peak, 0.5f) << "width " << width << ", pan " << pan; // the chord is loud
        }
}
