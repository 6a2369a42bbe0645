// A session rendered offline gives the same samples however the instance got there:
// rendered twice, right after the host chose the program (while another program's
// notes still rang), after running in real time, and in a new instance given the
// first one's state. The hall included. And a program the host chooses is in the
// parameters the host reads back when the call returns.

#include "HostedPlugin.h"
#include "ParameterTable.h"

using namespace qor::host;

using RepeatableRender = HostedPlugin;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int length = 100 * block; // 1.07 s
constexpr int glassMarble = 0, bowedTorus = 12;

// Interleaved stereo output of C2, C4 and a chord around C4, prepared and rendered
// offline from the instance's current state.
std::vector<float> renderSession(juce::AudioPluginInstance& plugin)
{
    using M = juce::MidiMessage;
    const std::vector<std::pair<int, M>> events{{0, M::noteOn(1, 36, (juce::uint8)100)},
                                                {9000, M::noteOff(1, 36)},
                                                {12000, M::noteOn(1, 60, (juce::uint8)100)},
                                                {21000, M::noteOff(1, 60)},
                                                {24000, M::noteOn(1, 48, (juce::uint8)90)},
                                                {24000, M::noteOn(1, 55, (juce::uint8)90)},
                                                {24000, M::noteOn(1, 64, (juce::uint8)90)},
                                                {42000, M::noteOff(1, 48)},
                                                {42000, M::noteOff(1, 55)},
                                                {42000, M::noteOff(1, 64)}};
    plugin.setNonRealtime(true);
    plugin.prepareToPlay(rate, block);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    size_t next = 0;
    for (int t = 0; t < length; t += block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].first < t + block; ++next)
            midi.addEvent(events[next].second, events[next].first - t);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            for (int ch = 0; ch < 2; ++ch)
                out.push_back(buffer.getSample(ch, i));
    }
    plugin.releaseResources();
    return out;
}

// Where two renders first differ, as a sample index, and by how much at most against
// the reference's peak, in dB; -1 when they are the same.
std::string difference(const std::vector<float>& actual, const std::vector<float>& reference)
{
    long first = -1;
    double largest = 0.0, peak = 0.0;
    for (size_t i = 0; i < reference.size() && i < actual.size(); ++i)
    {
        if (actual[i] != reference[i] && first < 0)
            first = (long)(i / 2);
        largest = std::max(largest, std::abs((double)actual[i] - reference[i]));
        peak = std::max(peak, std::abs((double)reference[i]));
    }
    if (first < 0 && actual.size() == reference.size())
        return "none";
    return "from sample " + std::to_string(first) + ", up to " +
           std::to_string(20.0 * std::log10(std::max(largest, 1e-30) / peak)) + " dB of the peak";
}

} // namespace

TEST_F(RepeatableRender, TheSameSessionGivesTheSameSamples)
{
    auto first = createInstance();
    ASSERT_NE(first, nullptr);
    first->setCurrentProgram(glassMarble);
    const auto reference = renderSession(*first);
    EXPECT_EQ(difference(renderSession(*first), reference), "none") << "rendered again";

    // Another program played, its notes still ringing, then the program chosen right
    // before the render.
    auto changed = createInstance();
    ASSERT_NE(changed, nullptr);
    changed->setCurrentProgram(bowedTorus);
    {
        HostedSession session(*changed, rate, block);
        session.play(0.3, {block}, single(juce::MidiMessage::noteOn(1, 40, (juce::uint8)120)));
    }
    changed->releaseResources(); // the host stops (JUCE's host skips a prepare that changes nothing)
    changed->setCurrentProgram(glassMarble);
    EXPECT_EQ(difference(renderSession(*changed), reference), "none") << "after a program change";

    // Running in real time (the worker hands over the model and the hall as it does
    // in playback) with a note, then rendered offline.
    auto played = createInstance();
    ASSERT_NE(played, nullptr);
    played->setCurrentProgram(glassMarble);
    played->setNonRealtime(false);
    played->prepareToPlay(rate, block);
    {
        juce::AudioBuffer<float> buffer(2, 64);
        for (int elapsed = 0; elapsed < 400; elapsed += 5)
        {
            auto midi = elapsed == 100 ? single(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100))
                                       : juce::MidiBuffer();
            buffer.clear();
            played->processBlock(buffer, midi);
            juce::Thread::sleep(5);
        }
    }
    played->releaseResources();
    EXPECT_EQ(difference(renderSession(*played), reference), "none") << "after running in real time";

    // The first instance's state in a new instance.
    juce::MemoryBlock state;
    first->getStateInformation(state);
    auto restored = createInstance();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_EQ(difference(renderSession(*restored), reference), "none") << "in a new instance";
}

// The host reads the program's values back as soon as it chose it (a host that exports
// right after may otherwise send the old ones back).
TEST_F(RepeatableRender, AChosenProgramIsInTheParametersWhenTheCallReturns)
{
    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    renderSession(*plugin);
    for (const int program : {bowedTorus, glassMarble})
    {
        plugin->setCurrentProgram(program);
        const auto state = processorState(*plugin);
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->getIntAttribute("program", -1), program);
        const auto& specs = qor::getParameterSpecs();
        for (size_t i = 0; i < specs.size(); ++i)
        {
            const auto& spec = specs[i];
            const double normalised =
                (stateValue(*state, spec.id) - spec.minimum) / (spec.maximum - spec.minimum);
            EXPECT_NEAR(plugin->getParameters()[(int)i]->getValue(), normalised, 1e-6)
                << "program " << program << ", " << spec.id;
        }
    }
}
