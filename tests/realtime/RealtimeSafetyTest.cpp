// The audio thread must neither allocate nor wait on a lock: a busy session
// through processBlock with the real-time trap (RealtimeTrap.h) armed around
// every block. The trap's own tests show that it sees every form it counts.

#include "ProcessorFixture.h"
#include "RealtimeTrap.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qor;
using qor::test::RealtimeTrap;

using RealtimeSafety = ProcessorFixture;

TEST_F(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    QorProcessor p;
    for (const char* id : {"iContact", "iBuzz", "iMount", "iGlide", "iCouple", "iSymp", "iSlice", "vary"})
        p.setParameterById(id, 0.6);
    p.setParameterById("body", 4);
    p.setParameterById("mic2m", 0.5);
    p.setParameterById("micAud", 0.5);
    p.setParameterById("micAmb", 0.5);
    p.prepareToPlay(48000.0, 256);

    // Let the worker build the table and the hall and hand them over.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer none;
    for (int i = 0; i < 200 && !QorProcessorTestAccess::hallActive(p); ++i)
    {
        juce::Thread::sleep(10);
        p.processBlock(buffer, none);
    }
    ASSERT_TRUE(QorProcessorTestAccess::hallActive(p));

    // MIDI for every block is made before the trap is armed.
    juce::Random random(7);
    std::vector<juce::MidiBuffer> blocks(600);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& m = blocks[b];
        const int note = 36 + random.nextInt(60);
        m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)(1 + random.nextInt(127))),
                   random.nextInt(256));
        if (b % 3 == 0)
            m.addEvent(juce::MidiMessage::noteOff(1, note), random.nextInt(256));
        m.addEvent(juce::MidiMessage::pitchWheel(1, random.nextInt(16384)), random.nextInt(256));
        m.addEvent(juce::MidiMessage::controllerEvent(1, 1, random.nextInt(128)), random.nextInt(256));
        if (b % 50 == 0)
            m.addEvent(juce::MidiMessage::controllerEvent(1, 64, b % 100 == 0 ? 127 : 0), 10);
        if (b % 200 == 100)
            m.addEvent(juce::MidiMessage::programChange(1, random.nextInt(30)), 20);
    }
    for (int i = 0; i < 4; ++i)
        p.pushUiEvent(60 + i, 0.7f);

    RealtimeTrap trap;
    int voicesSeen = 0;
    for (int round = 0; round < 5; ++round)
        for (auto& m : blocks)
        {
            trap.arm();
            p.processBlock(buffer, m);
            trap.disarm();
            voicesSeen = std::max(voicesSeen, (int)p.vizSnapshot.read()[1]);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
        }

    // Blocks longer than the 256 samples prepared, as some hosts send them.
    juce::AudioBuffer<float> longBuffer(2, 4096);
    for (const int n : {1024, 4096, 257})
    {
        longBuffer.setSize(2, n, false, false, true);
        trap.arm();
        p.processBlock(longBuffer, blocks[(size_t)n % blocks.size()]);
        trap.disarm();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(longBuffer.getSample(ch, i)));
    }

    const auto counts = trap.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
    EXPECT_EQ(counts.locks, 0);
    // Waking a thread on another processor can stall the caller for milliseconds.
    EXPECT_EQ(counts.wakes, 0);
    EXPECT_EQ(voicesSeen, 16);
}
