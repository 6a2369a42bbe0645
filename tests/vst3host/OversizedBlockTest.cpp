// Hosts that send a longer block than they announced (offline renders, some
// bridges): after blocks of the announced size come blocks of 1024, 4096 and
// 8192 samples at once, then the announced size again. The output equals the
// same notes rendered in announced-size blocks, sample for sample.

#include "HostedPlugin.h"

#include <numeric>

using namespace qor::host;

using OversizedBlocks = HostedPlugin;

namespace
{
constexpr double rate = 48000.0;

using Events = std::vector<std::pair<int, juce::MidiMessage>>;

// Interleaved stereo output of one fresh instance, rendered offline (its
// background work done before each block) in the given blocks.
std::vector<float> render(std::unique_ptr<juce::AudioPluginInstance> plugin, int announced,
                          const std::vector<int>& blocks, const Events& events)
{
    plugin->setNonRealtime(true);
    plugin->prepareToPlay(rate, announced);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer;
    size_t next = 0;
    int t = 0;
    for (const int n : blocks)
    {
        buffer.setSize(2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].first < t + n; ++next)
            midi.addEvent(events[next].second, events[next].first - t);
        plugin->processBlock(buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                out.push_back(buffer.getSample(ch, i));
        t += n;
    }
    plugin->releaseResources();
    return out;
}
} // namespace

TEST_F(OversizedBlocks, RenderAsTheAnnouncedBlocksDo)
{
    for (const int announced : {32, 64, 512})
    {
        SCOPED_TRACE(testing::Message() << "announced " << announced);
        std::vector<int> blocks(4, (size_t)announced);
        for (const int large : {1024, 4096, 8192})
            blocks.push_back(large);
        blocks.insert(blocks.end(), 16, announced);
        const int total = std::accumulate(blocks.begin(), blocks.end(), 0);
        const std::vector<int> reference((size_t)(total / announced), announced);

        // Notes inside the large blocks, off the announced grid.
        const int large = 4 * announced;
        const Events events{{0, juce::MidiMessage::noteOn(1, 60, (juce::uint8)110)},
                            {large + 1000, juce::MidiMessage::noteOn(1, 67, (juce::uint8)90)},
                            {large + 1024 + 2999, juce::MidiMessage::noteOff(1, 60)},
                            {large + 1024 + 4096 + 5001, juce::MidiMessage::noteOn(1, 72, (juce::uint8)100)}};

        const auto expected = render(createInstance(), announced, reference, events);
        const auto actual = render(createInstance(), announced, blocks, events);
        ASSERT_EQ(actual.size(), expected.size());
        int nonFinite = 0, differing = 0;
        float peak = 0.0f;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            nonFinite += std::isfinite(actual[i]) ? 0 : 1;
            differing += actual[i] == expected[i] ? 0 : 1;
            peak = juce::jmax(peak, std::abs(expected[i]));
        }
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(peak, 1.0e-3f); // the notes sound
    }
}
