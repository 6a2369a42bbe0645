// Every factory program rendered through the real processor: one mezzo-forte
// middle C, the hall included. None is silent, none drives the output stage
// into its clip, and their loudness (that of the strike: the loudest 100 ms)
// stays close. The two programs whose values are given, "Glass Marble" and
// "Snowflake Drum", lie 8 dB apart; the others are balanced between them.
#include "Loudness.h"
#include "PresetRender.h"
#include "QorProcessor.h"
#include "SoundReport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qor;

TEST(FactoryProgramLevels, EveryProgramSoundsBelowTheClipAndCloseInLoudness)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QorProcessor names;
    names.stopThread(4000);
    ASSERT_EQ(names.getNumPrograms(), 30);

    std::vector<double> designed, given;
    for (int i = 0; i < names.getNumPrograms(); ++i)
    {
        const auto name = names.getProgramName(i);
        const auto audio = renderProgram(i, {mezzoForteNote()}, 1.0);
        const auto levels = measureLevels(audio, 0, audio.getNumSamples());
        EXPECT_GT(levels.strikeLoudness, -40.0) << name << " is nearly silent";
        EXPECT_LT(levels.peak, 0.9) << name << " drives the limiter hard";
        (name == "Glass Marble" || name == "Snowflake Drum" ? given : designed)
            .push_back(levels.strikeLoudness);
    }
    ASSERT_EQ(given.size(), 2u);
    const auto [quietest, loudest] = std::minmax_element(designed.begin(), designed.end());
    EXPECT_LE(*loudest - *quietest, 6.0);
    std::nth_element(designed.begin(), designed.begin() + (long) designed.size() / 2, designed.end());
    const double median = designed[designed.size() / 2];
    for (const double g : given)
        EXPECT_LE(std::abs(g - median), 6.0);
}

// A chord rings as loud as its notes alone at full Sympathy, on the programs
// whose chords choked worst when the coupling damped each voice by its own
// motion (31 and 33 dB below the sum).
TEST(FactoryProgramSound, ChordsAreAsLoudAsTheirNotesAtFullSympathy)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QorProcessor names;
    names.stopThread(4000);
    for (int i = 0; i < names.getNumPrograms(); ++i)
    {
        const auto name = names.getProgramName(i);
        if (name == "Cantor Harp" || name == "Hand Bells")
        {
            EXPECT_LT(std::abs(chordAgainstSum(i, {{"iSymp", 1.0}})), 3.0) << name;
        }
    }
}
