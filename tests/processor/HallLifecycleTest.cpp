// The hall through the processor's life: every prepare (a new rate or block size while
// notes sound) ends with a convolver that fits it, the hall turned back on starts from a
// cleared convolution, and the worker and the convolvers' threads carry names Linux
// keeps and are gone when the processor is.

#include "../ThreadNames.h"
#include "ProcessorFixture.h"

#include <algorithm>
#include <cmath>

using namespace qor;
using qor::test::threadsNamed;
using qor::test::threadsNamedOnceSettled;

using HallLifecycle = ProcessorFixture;

namespace
{
// Renders `blocks` blocks of `size` samples; false when a sample is not finite.
// `peak`, when given, receives the largest magnitude rendered.
bool render(QorProcessor& p, int blocks, int size, const juce::MidiBuffer& first = {}, float* peak = nullptr)
{
    juce::AudioBuffer<float> buffer(2, size);
    bool finite = true;
    float largest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi = b == 0 ? first : juce::MidiBuffer();
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
            {
                finite = finite && std::isfinite(buffer.getSample(ch, i));
                largest = std::max(largest, std::abs(buffer.getSample(ch, i)));
            }
    }
    if (peak != nullptr)
        *peak = largest;
    return finite;
}
} // namespace

TEST_F(HallLifecycle, EveryPrepareEndsWithAConvolverThatFitsIt)
{
    // In real time the worker (driven here) builds the new convolver after a prepare;
    // offline each block first does the worker's work, so the first block has it.
    for (const bool offline : {false, true})
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        QorProcessor p;
        QorProcessorTestAccess::stopWorker(p);
        p.setNonRealtime(offline);
        juce::MidiBuffer chord;
        for (int note : {48, 60, 67})
            chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)110), 0);

        struct Case
        {
            double rate;
            int block;
        };
        const Case cases[] = {
            {48000.0, 256}, {96000.0, 1024}, {96000.0, 1024}, {44100.0, 4096}, {22050.0, 64}};
        for (const auto& c : cases)
        {
            // Prepared again while the notes of the previous case still sound.
            p.prepareToPlay(c.rate, c.block);
            EXPECT_TRUE(render(p, 2, c.block)) << c.rate;
            // In real time the previous convolver is given back and none waits yet.
            EXPECT_EQ(QorProcessorTestAccess::useHall(p), offline) << c.rate;
            p.workerCycle();
            EXPECT_TRUE(render(p, 4, c.block, chord)) << c.rate;
            EXPECT_TRUE(QorProcessorTestAccess::useHall(p)) << c.rate;
            p.workerCycle(); // frees what the audio side gave back
        }
    }
}

TEST_F(HallLifecycle, TheHallTurnedBackOnStartsFromAClearedConvolution)
{
    QorProcessor p;
    QorProcessorTestAccess::stopWorker(p);
    juce::uint32 now = 0;
    p.workerClock = [&] { return now; };
    p.setNonRealtime(true);
    p.setParameterById("micClose", 0.0); // the output is the hall alone
    p.prepareToPlay(48000.0, 512);
    now = 100;
    p.workerCycle();
    ASSERT_TRUE(QorProcessorTestAccess::hallActive(p));

    juce::MidiBuffer chord;
    for (int note : {48, 60, 67})
        chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)120), 0);
    float peak = 0.0f;
    ASSERT_TRUE(render(p, 20, 512, chord, &peak));
    ASSERT_GT(peak, 1e-3f) << "the hall sounds";

    // Every microphone off turns the hall off; all sound off silences the notes,
    // while the convolver still holds the chord's tail.
    for (const char* id : {"mic2m", "micAud", "micAmb"})
        p.setParameterById(id, 0.0);
    now = 200;
    p.workerCycle();
    ASSERT_FALSE(QorProcessorTestAccess::hallActive(p));
    juce::MidiBuffer allSoundOff;
    allSoundOff.addEvent(juce::MidiMessage::allSoundOff(1), 0);
    ASSERT_TRUE(render(p, 4, 512, allSoundOff));

    // Back on: silence goes in, so anything that comes out is the old tail.
    p.setParameterById("mic2m", 0.5);
    now = 300;
    p.workerCycle();
    ASSERT_TRUE(QorProcessorTestAccess::hallActive(p));
    ASSERT_TRUE(render(p, 8, 512, {}, &peak));
    EXPECT_LT(peak, 1e-6f);
    EXPECT_TRUE(QorProcessorTestAccess::useHall(p));
}

TEST_F(HallLifecycle, ThreadsCarryShortNamesAndEndWithTheProcessor)
{
    // Threads of processors freed by earlier tests may still be leaving.
    const int workersBefore = threadsNamedOnceSettled("Quorlith worker", 0);
    const int hallBefore = threadsNamedOnceSettled(convolverThreadName, 0);
    {
        QorProcessor p; // the default program's hall
        p.prepareToPlay(48000.0, 512);
        for (int i = 0; i < 2000 && !QorProcessorTestAccess::useHall(p); ++i)
        {
            render(p, 1, 512);
            juce::Thread::sleep(5);
        }
        ASSERT_TRUE(QorProcessorTestAccess::useHall(p));
        EXPECT_EQ(threadsNamed("Quorlith worker"), workersBefore + 1);
        EXPECT_GT(threadsNamed(convolverThreadName), hallBefore);
    }
    EXPECT_EQ(threadsNamedOnceSettled("Quorlith worker", workersBefore), workersBefore);
    EXPECT_EQ(threadsNamedOnceSettled(convolverThreadName, hallBefore), hallBefore);
}
