// What a render hears after prepareToPlay: only the session. An instance that played
// another program, with the wheel, the bend and the pedal moved, renders after a release
// and a prepare what a new instance renders; and silence before a render (the blocks a
// host plays between a prepare and an export) leaves no trace in it. Offline, the hall
// included.

#include "PhraseRender.h"
#include "ProcessorFixture.h"

using namespace qor;
using namespace qor::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 120 * blockSize; // 1.28 s
const Phrase phrase = registersAndChord(12000);

// Renders the phrase offline from the processor's current state, right after a prepare.
std::vector<float> renderAfterPrepare(QorProcessor& p)
{
    p.setNonRealtime(true);
    p.prepareToPlay(rate, blockSize);
    return renderPhrase(p, phrase, length, blockSize);
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return i / 2;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size()) / 2;
}

using RenderAfterPrepare = ProcessorFixture;
} // namespace

TEST_F(RenderAfterPrepare, EqualsANewInstancesRenderAfterAnotherProgramPlayed)
{
    struct Case
    {
        int before, after; // programs
    };
    // Klein Glass, then Bowed Torus (its bow picks up any difference and grows it);
    // Slate Flake (Mount knocks), then Klein Glass (whose aspect the wheel moves).
    for (const Case c : {Case{11, 12}, Case{18, 11}})
    {
        SCOPED_TRACE("program " + std::to_string(c.after) + " after " + std::to_string(c.before));
        QorProcessor used;
        used.setCurrentProgram(c.before);
        used.setParameterById("body", 3);
        used.setParameterById("bodyMix", 0.6);
        used.setNonRealtime(true);
        used.prepareToPlay(rate, blockSize);
        using M = juce::MidiMessage;
        Phrase played = phrase;
        played.insert(played.begin(), {{0, M::controllerEvent(1, 64, 127)}, // pedal down, never up
                                       {0, M::controllerEvent(1, 1, 100)},  // the wheel
                                       {0, M::pitchWheel(1, 12000)}});
        renderPhrase(used, played, length / 2, blockSize); // stops with notes sounding
        used.releaseResources();
        used.setCurrentProgram(c.after);
        const auto again = renderAfterPrepare(used);

        QorProcessor fresh;
        fresh.setCurrentProgram(c.after);
        const auto reference = renderAfterPrepare(fresh);
        EXPECT_EQ(firstDifference(again, reference), std::string::npos)
            << "difference " << differenceToPeakDb(again, reference) << " dB of the peak";
    }
}

TEST_F(RenderAfterPrepare, SilenceBeforeTheRenderLeavesNoTrace)
{
    // Glass Marble with its hall. The silent blocks run in real time, as a host's do
    // before an export switches to offline, until the hall's convolver is in use and a
    // little longer; their length is no multiple of the engine's or the hall's periods.
    QorProcessor p;
    p.setCurrentProgram(0);
    const auto reference = renderAfterPrepare(p);

    p.setNonRealtime(false);
    p.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> silence(2, 333);
    int afterHall = 0;
    for (int waited = 0; afterHall < 3 && waited < 4000; waited += 5)
    {
        juce::MidiBuffer none;
        p.processBlock(silence, none);
        afterHall += QorProcessorTestAccess::useHall(p) ? 1 : 0;
        juce::Thread::sleep(5);
    }
    ASSERT_EQ(afterHall, 3) << "the hall came into use";
    p.setNonRealtime(true);
    const auto later = renderPhrase(p, phrase, length, blockSize);
    EXPECT_EQ(firstDifference(later, reference), std::string::npos)
        << "difference " << differenceToPeakDb(later, reference) << " dB of the peak";
}
