// What a host learns about the plug-in: identity, buses, parameters, programs
// and its state.

#include "HostedPlugin.h"

#include "ParameterTable.h"

using namespace qor;
using namespace qor::host;

using PluginIdentity = HostedPlugin;

// Checks what the scanner's description reports, then the buses and tail of a live instance; the
// tail read here is also what the host-session tests wait after a note-off before expecting
// silence.
TEST_F(PluginIdentity, DescribesAStereoInstrumentSynth)
{
    const auto& d = description();
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(d.name, "Quorlith Instruments One");
    EXPECT_EQ(d.manufacturerName, "Velmarsh");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_EQ(d.category, "Instrument|Synth");
    EXPECT_TRUE(d.isInstrument);

    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Quorlith Instruments One");
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 8.0);
}

TEST_F(PluginIdentity, PublishesTheParameterTableInOrder)
{
    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    const auto& specs = getParameterSpecs();
    const auto& params = plugin->getParameters();
    // At least as many as the table, because JUCE's wrapper appends its own parameters after the
    // table's entries.
    ASSERT_GE(params.size(), (int)specs.size());

    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& s = specs[i];
        // The cast gives access to the wrapper's parameter ID; a parameter of any other type fails
        // here and ends the test.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*>(params[(int)i]);
        ASSERT_NE(p, nullptr);
        // JUCE's VST3 wrapper numbers a parameter by the hash of its id.
        const auto vstId = (juce::uint32)juce::String(s.id).hashCode() & 0x7fffffffu;
        EXPECT_EQ(p->getParameterID(), juce::String(vstId)) << s.id;
        EXPECT_EQ(p->getName(100), juce::String(s.name)) << s.id;
        // The host sees defaults normalised to 0..1, e.g. minimum 0, maximum 10 and default 2.5
        // give 0.25.
        EXPECT_NEAR(p->getDefaultValue(), (s.defaultValue - s.minimum) / (s.maximum - s.minimum), 1e-6)
            << s.id;
        EXPECT_TRUE(p->isAutomatable()) << s.id;
    }
    // Beyond the table only what JUCE's wrapper adds: bypass, the program list
    // and its MIDI controller emulation.
    for (int i = (int)specs.size(); i < params.size(); ++i)
    {
        const auto name = params[i]->getName(100);
        EXPECT_TRUE(name == "Bypass" || name == "Program" || name.startsWith("MIDI CC ")) << name;
    }
}

TEST_F(PluginIdentity, NamesEveryFactoryProgram)
{
    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    // The factory programs are checked against the preset list in the source tree, in the same
    // order.
    const auto presets = juce::JSON::parse(juce::File(QOR_SOURCE_DIR "/web/presets.json"));
    ASSERT_TRUE(presets.isArray());
    ASSERT_EQ(plugin->getNumPrograms(), 30);
    ASSERT_EQ(presets.size(), 30);
    EXPECT_EQ(plugin->getProgramName(0), "Glass Marble");
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
    {
        EXPECT_EQ(plugin->getProgramName(i), presets[i]["name"].toString()) << i;
        EXPECT_FALSE(plugin->getProgramName(i).isEmpty()) << i;
    }
}

TEST_F(PluginIdentity, StateRoundTripsIntoASecondInstance)
{
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A program, then one parameter of each kind moved by the host.
    HostedSession session(*first, 48000.0, 512);
    // The session prepares the instance first, so the program is chosen on a prepared plug-in.
    first->setCurrentProgram(7);
    // Renders 0.05 s at 48 kHz, 2400 samples: four blocks of 512 and a last block cut to 352.
    session.play(0.05, {512});
    struct Change
    {
        const char* id;
        float normalised;
        double value;
    };
    // Each change pairs the normalised value the host sends with the plain value the saved state
    // must then hold, within 1e-6.
    const Change changes[] = {{"geo", 0.25f, 0.25},     {"tune", 0.0f, 0.0},
                              {"material", 0.25f, 3.0}, {"bendRange", 10.0f / 23.0f, 11.0},
                              {"vol", 0.25f, 0.25},     {"micAmb", 0.75f, 0.75}};
    for (const auto& c : changes)
        first->getParameters()[findParameterIndex(c.id)]->setValueNotifyingHost(c.normalised);
    session.play(0.05, {512});

    const auto saved = processorState(*first);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getIntAttribute("program", -1), 7);
    EXPECT_EQ(saved->getStringAttribute("presetName"), first->getProgramName(7));
    for (const auto& c : changes)
        EXPECT_NEAR(stateValue(*saved, c.id), c.value, 1e-6) << c.id;

    // The second instance gets the full host state, the XML with the base64 module state, not just
    // the processor's own part.
    juce::MemoryBlock state;
    first->getStateInformation(state);
    second->setStateInformation(state.getData(), (int)state.getSize());
    const auto restored = processorState(*second);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getIntAttribute("program", -1), 7);
    EXPECT_EQ(restored->getStringAttribute("presetName"), saved->getStringAttribute("presetName"));
    // Every parameter must match exactly, not only the ones changed above.
    for (const auto& s : getParameterSpecs())
        EXPECT_EQ(stateValue(*restored, s.id), stateValue(*saved, s.id)) << s.id;
}
