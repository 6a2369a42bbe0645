// What hosts do to a plug-in while it plays: every common sample rate, block
// sizes from 1 to 4096 and empty blocks, a new rate without a release, notes
// on and off. The output stays finite and free of subnormals, sounds while a
// note plays and is silent once the reported tail has passed after the note-off.

#include "HostedPlugin.h"

using namespace qor::host;

using HostSession = HostedPlugin;

namespace
{
constexpr float audible = 1.0e-3f;
constexpr float silent = 1.0e-5f;

void expectClean(const Rendered& r, const juce::String& where)
{
    EXPECT_EQ(r.nonFinite, 0) << where;
    EXPECT_EQ(r.subnormal, 0) << where;
}

// Plays a note for half a second and releases it; checks that the output is
// silent once `tail` seconds have passed after the note-off.
void playNote(HostedSession& session, const std::vector<int>& blocks, double tail, const juce::String& where)
{
    const auto sounding =
        session.play(0.5, blocks, single(juce::MidiMessage::noteOn(1, 64, (juce::uint8)110)));
    expectClean(sounding, where + " note");
    EXPECT_GT(sounding.peak, audible) << where;

    const auto release = session.play(tail, blocks, single(juce::MidiMessage::noteOff(1, 64)));
    expectClean(release, where + " release");
    const auto after = session.play(0.25, blocks);
    expectClean(after, where + " after the tail");
    EXPECT_LT(after.peak, silent) << where;
}
} // namespace

TEST_F(HostSession, PlaysAtEveryRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int preparedBlock;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {22050.0, 1, {1}},
        {44100.0, 64, {64, 0, 1, 63}},
        {48000.0, 4096, {4096, 0, 1, 333, 0, 2048, 7}},
        {88200.0, 512, {512, 0, 100, 511}},
        {96000.0, 128, {128, 1, 127}},
        {176400.0, 1024, {1024, 0, 1, 1023}},
        {192000.0, 4096, {4096, 4095, 0}},
    };

    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    const double tail = plugin->getTailLengthSeconds();
    // One instance, prepared again for each case without a release between.
    for (const auto& c : cases)
    {
        const auto where = juce::String(c.rate) + " Hz, prepared " + juce::String(c.preparedBlock);
        HostedSession session(*plugin, c.rate, c.preparedBlock);
        session.settle(300);
        playNote(session, c.blocks, tail, where);
    }
}

TEST_F(HostSession, NewRateWhileNotesRing)
{
    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    const std::vector<int> blocks{256, 0, 31};
    juce::MidiBuffer chord;
    for (int note : {48, 55, 60, 64, 67})
        chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
    chord.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);

    {
        HostedSession before(*plugin, 44100.0, 256);
        before.settle(300);
        const auto ringing = before.play(0.5, blocks, chord);
        expectClean(ringing, "44.1 kHz");
        EXPECT_GT(ringing.peak, audible);
    }
    // The host switches the device's rate mid-note, with no release.
    HostedSession after(*plugin, 96000.0, 256);
    expectClean(after.play(0.5, blocks), "just after the switch");
    after.settle(300);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    expectClean(after.play(0.1, blocks, off), "96 kHz");
    playNote(after, blocks, plugin->getTailLengthSeconds(), "96 kHz");
}
