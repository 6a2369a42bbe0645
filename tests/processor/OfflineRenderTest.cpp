// An offline render depends only on the session: the same state and MIDI
// rendered faster than real time, in one go and after a state round trip into
// a new instance, gives the same samples, with the hall from the first block.
// The worker threads run as in a host.

#include "ProcessorFixture.h"

#include <vector>

using namespace qor;

namespace
{
constexpr int blockSize = 512, blocks = 120; // 1.28 s at 48 kHz

// A program chosen as a host does, then a few changes of its own: incidentals
// and the hall's decay and microphones.
void setUpSession(QorProcessor& p)
{
    p.setCurrentProgram(4);
    for (const auto& [id, v] : std::initializer_list<std::pair<const char*, double>>{
             {"inc", 1}, {"iContact", 0.6}, {"iMount", 0.7}, {"iSymp", 0.5}, {"hall", 0.3}, {"mic2m", 0.7}})
        p.setParameterById(id, v);
}

// Notes from sample 0 and a program change halfway.
std::vector<float> renderOffline(QorProcessor& p, bool& hallFromFirstBlock, bool& programInNextBlock)
{
    using M = juce::MidiMessage;
    const std::vector<std::pair<int, M>> events = {
        {0, M::noteOn(1, 60, (juce::uint8)120)},
        {0, M::noteOn(1, 64, (juce::uint8)100)},
        {9000, M::noteOn(1, 67, (juce::uint8)90)},
        {20000, M::noteOff(1, 60)},
        {blocks * blockSize / 2 + 100, M::programChange(1, 9)},
        {blocks * blockSize / 2 + 300, M::noteOn(1, 55, (juce::uint8)127)},
        {blocks * blockSize / 2 + 900, M::noteOn(1, 62, (juce::uint8)80)}};
    p.setNonRealtime(true);
    p.prepareToPlay(48000.0, blockSize);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, blockSize);
    size_t next = 0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].first < (b + 1) * blockSize; ++next)
            midi.addEvent(events[next].second, events[next].first - b * blockSize);
        p.processBlock(buffer, midi);
        if (b == 0)
            hallFromFirstBlock = QorProcessorTestAccess::useHall(p);
        if (b == blocks / 2 + 1)
            programInNextBlock = p.getCurrentProgram() == 9;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                out.push_back(buffer.getSample(ch, i));
    }
    return out;
}

using OfflineRender = ProcessorFixture;
} // namespace

TEST_F(OfflineRender, TheSameSessionRendersTheSameSamplesAfterAStateRoundTrip)
{
    juce::MemoryBlock state;
    std::vector<float> first, second;
    bool firstHall = false, secondHall = false, firstProgram = false, secondProgram = false;
    {
        QorProcessor p;
        setUpSession(p);
        p.getStateInformation(state);
        first = renderOffline(p, firstHall, firstProgram);
    }
    {
        QorProcessor p;
        p.setStateInformation(state.getData(), (int)state.getSize());
        second = renderOffline(p, secondHall, secondProgram);
    }
    EXPECT_TRUE(firstHall);
    EXPECT_TRUE(secondHall);
    EXPECT_TRUE(firstProgram); // the program change reached the block after it
    EXPECT_TRUE(secondProgram);
    ASSERT_EQ(first.size(), second.size());
    size_t differing = 0, firstDifference = first.size();
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != second[i])
        {
            ++differing;
            firstDifference = std::min(firstDifference, i);
        }
    EXPECT_EQ(differing, 0u) << "first difference at sample " << firstDifference % (size_t)blockSize
                             << " of block " << firstDifference / (2 * (size_t)blockSize);
}
