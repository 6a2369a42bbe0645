#pragma once

#include "ModuleState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qor::host
{

// The bundle under test, given on the command line.
juce::File& bundlePath();

// Loads the bundle through JUCE's VST3 hosting, as a host's scanner and its
// plug-in slots do.
class HostedPlugin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        formats = std::make_unique<juce::AudioPluginFormatManager>();
        formats->addFormat(new juce::VST3PluginFormat());
        descriptions = std::make_unique<juce::OwnedArray<juce::PluginDescription>>();
        formats->getFormat(0)->findAllTypesForFile(*descriptions, bundlePath().getFullPathName());
    }

    static void TearDownTestSuite()
    {
        descriptions.reset();
        formats.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(bundlePath().isDirectory()) << bundlePath().getFullPathName();
        ASSERT_EQ(descriptions->size(), 1);
    }

    const juce::PluginDescription& description() const { return *descriptions->getFirst(); }

    std::unique_ptr<juce::AudioPluginInstance> createInstance(double rate = 48000.0, int block = 512) const
    {
        juce::String error;
        auto instance = formats->createPluginInstance(description(), rate, block, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    static inline std::unique_ptr<juce::AudioPluginFormatManager> formats;
    static inline std::unique_ptr<juce::OwnedArray<juce::PluginDescription>> descriptions;
};

// What a stretch of rendered output looked like.
struct Rendered
{
    float peak = 0.0f;
    int nonFinite = 0;
    int subnormal = 0;
};

// Drives one instance the way a host's audio callback does: prepared at a rate
// and block size, then fed blocks whose sizes are taken in turn from a list.
// The blocks come faster than real time, so the session is an offline render
// (VST3's offline process mode), as a host's export is: the plug-in's
// background work then keeps up with the blocks.
class HostedSession
{
public:
    HostedSession(juce::AudioPluginInstance& instance, double rate, int preparedBlock)
        : plugin(instance), sampleRate(rate), largestBlock(juce::jmax(1, preparedBlock))
    {
        plugin.setNonRealtime(true);
        plugin.prepareToPlay(rate, largestBlock);
        buffer.setSize(2, largestBlock);
    }

    // Silent blocks in real time, so that the worker can hand over its model
    // and room response the way it does during a host's playback.
    void settle(int milliseconds)
    {
        juce::MidiBuffer none;
        const int block = juce::jmin(largestBlock, 64);
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 5)
        {
            process(block, none);
            juce::Thread::sleep(5);
        }
    }

    // Renders `seconds` of output; `midi` (positions from 0) goes with the
    // first block that is not empty.
    Rendered play(double seconds, const std::vector<int>& blockSizes, juce::MidiBuffer midi = {})
    {
        Rendered result;
        juce::MidiBuffer none;
        const auto total = (juce::int64)(seconds * sampleRate);
        size_t next = 0;
        for (juce::int64 done = 0; done < total;)
        {
            const int wanted = blockSizes[next++ % blockSizes.size()];
            const int n = (int)juce::jmin((juce::int64)juce::jmin(wanted, largestBlock), total - done);
            auto& events = n > 0 && !midi.isEmpty() ? midi : none;
            process(n, events);
            if (n > 0)
                midi.clear();
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample(ch, i);
                    if (!std::isfinite(x))
                        ++result.nonFinite;
                    else if (std::fpclassify(x) == FP_SUBNORMAL)
                        ++result.subnormal;
                    else
                        result.peak = juce::jmax(result.peak, std::abs(x));
                }
            done += n;
        }
        return result;
    }

    double rate() const { return sampleRate; }

private:
    void process(int n, juce::MidiBuffer& midi)
    {
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        plugin.processBlock(buffer, midi);
    }

    juce::AudioPluginInstance& plugin;
    double sampleRate;
    int largestBlock;
    juce::AudioBuffer<float> buffer;
};

inline juce::MidiBuffer single(const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    midi.addEvent(message, 0);
    return midi;
}

// Where the wrapper's trailer begins in a module state it wrote: a zero word,
// the private data, their size as a 64-bit word and "JUCEPrivateData".
inline size_t componentTrailerStart(const juce::MemoryBlock& component)
{
    constexpr size_t identifier = 15, word = 8;
    const auto* end = static_cast<const char*>(component.getData()) + component.getSize();
    EXPECT_EQ(std::string(end - identifier, identifier), "JUCEPrivateData");
    juce::uint64 privateSize = 0;
    std::memcpy(&privateSize, end - identifier - word, word);
    return component.getSize() - identifier - 2 * word -
           (size_t)juce::ByteOrder::swapIfBigEndian(privateSize);
}

// The processor's own state in the host's state of the instance.
inline std::unique_ptr<juce::XmlElement> processorState(juce::AudioPluginInstance& plugin)
{
    const auto component = componentState(plugin);
    return juce::AudioProcessor::getXmlFromBinary(component.getData(), (int)component.getSize());
}

inline double stateValue(const juce::XmlElement& state, const char* id)
{
    const auto* param = state.getChildByAttribute("id", id);
    return param != nullptr ? param->getDoubleAttribute("value", -1.0) : -1.0;
}

} // namespace qor::host
