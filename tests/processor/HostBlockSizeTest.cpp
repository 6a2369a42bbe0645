// The host's block size does not change the sound. A phrase (C2, C4 and C6, then a
// chord) rendered offline at host blocks of 1, 32, 64, 128, 512 and 1024 samples gives
// the same samples with the hall off, and with the hall on lies within -100 dB of its
// peak (the hall's partitions follow the largest block); the programs: one for each
// exciter, and those whose incidentals draw noise or knock on the mount. And blocks
// longer than the host announced render as announced-size blocks. The slices differ:
// they end at every block end and every event.

#include "PhraseRender.h"
#include "ProcessorFixture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 144 * 512; // 1.536 s
constexpr int materialChange = 24 * 512;

Phrase phrase()
{
    using M = juce::MidiMessage;
    return {{0, M::noteOn(1, 60, (juce::uint8)127)},
            {700, M::noteOn(1, 72, (juce::uint8)127)},
            {18000, M::noteOff(1, 72)},
            {24700, M::noteOn(1, 48, (juce::uint8)110)},
            {24700, M::noteOn(1, 55, (juce::uint8)100)},
            {24731, M::noteOn(1, 64, (juce::uint8)100)},
            {24750, M::noteOn(1, 67, (juce::uint8)90)},
            {50000, M::noteOff(1, 48)},
            {50000, M::noteOff(1, 55)},
            {60001, M::noteOff(1, 60)}};
}

// Stereo output of the phrase in the given host blocks after a prepare for
// `prepared` samples, dry (no hall), the worker driven here: the table is built
// before the first block and again for the material change, which falls on a
// block boundary in every list of blocks used here.
std::vector<float> render(int prepared, const std::vector<int>& blocks, double sympathy)
{
    QorProcessor p;
    QorProcessorTestAccess::stopWorker(p);
    const std::pair<const char*, double> settings[] = {
        {"mic2m", 0},  {"micAud", 0},     {"micAmb", 0},      {"material", 2}, {"hard", 1},
        {"vary", 0.3}, {"iContact", 0.5}, {"iBuzz", 0},       {"iMount", 0.5}, {"iCouple", 0},
        {"iSlice", 0}, {"iGlide", 1},     {"iSymp", sympathy}};
    for (const auto& [id, v] : settings)
        p.setParameterById(id, v);
    p.workerCycle();
    p.prepareToPlay(rate, prepared);

    const Phrase events = phrase();
    std::vector<float> out;
    out.reserve(2 * length);
    juce::AudioBuffer<float> buffer;
    size_t next = 0;
    int t = 0;
    for (const int blockSize : blocks)
    {
        buffer.setSize(2, blockSize);
        if (t == materialChange)
        {
            p.setParameterById("material", 6);
            p.workerCycle();
        }
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].first < t + blockSize; ++next)
            midi.addEvent(events[next].second, events[next].first - t);
        p.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back(buffer.getSample(0, i));
            out.push_back(buffer.getSample(1, i));
        }
        t += blockSize;
    }
    return out;
}

std::vector<int> blocksOf(int size, int total = length)
{
    return std::vector<int>((size_t)(total / size), size);
}

constexpr int phraseLength = 40 * 1024; // 0.85 s, whole blocks at every size

// The phrase of registersAndChord offline from a new instance with the program, in host
// blocks of blockSize, the hall (and the room microphones) off or as the program has it.
std::vector<float> renderProgram(int program, bool hall, int blockSize)
{
    QorProcessor p;
    p.setCurrentProgram(program);
    if (!hall)
        for (const char* id : {"mic2m", "micAud", "micAmb"})
            p.setParameterById(id, 0.0);
    p.setNonRealtime(true);
    p.prepareToPlay(rate, blockSize);
    return renderPhrase(p, registersAndChord(8000), phraseLength, blockSize);
}

using HostBlockSize = ProcessorFixture;
} // namespace

TEST_F(HostBlockSize, RendersAgreeAtEveryBlockSize)
{
    struct Case
    {
        int program;
        bool hall;
    };
    // Glass Marble (mallet; Contact, Rift, Glide, Coupling, Sympathy, Buzz) also with
    // its hall, Slate Flake (Mount's knocks), Loop String (pluck), Bowed Torus (bow),
    // Horror Realms (bow with Contact, Rift, Glide, Coupling and Sympathy).
    const Case cases[] = {{0, false}, {0, true}, {18, false}, {1, false}, {12, false}, {25, false}};
    for (const auto [program, hall] : cases)
    {
        const auto reference = renderProgram(program, hall, 512);
        for (const int blockSize : {1, 32, 64, 128, 1024})
        {
            const double db = differenceToPeakDb(renderProgram(program, hall, blockSize), reference);
            if (hall)
                std::printf("[ figures  ] program %d with the hall, blocks of %d against 512: %.1f dB\n",
                            program, blockSize, db);
            EXPECT_LE(db, hall ? -100.0 : -400.0) << "program " << program << (hall ? " with" : " without")
                                                  << " the hall, blocks of " << blockSize;
        }
    }
}

// The phrase of render() with a material change while a note sounds, Sympathy off and
// on, and the incidentals that draw noise: the same samples at every block size.
TEST_F(HostBlockSize, AMaterialChangeRendersAlikeAtEveryBlockSize)
{
    for (const double sympathy : {0.0, 1.0})
    {
        const std::vector<float> reference = render(512, blocksOf(512), sympathy);
        for (const int blockSize : {1, 32, 128})
            EXPECT_EQ(differenceToPeakDb(render(blockSize, blocksOf(blockSize), sympathy), reference), -400.0)
                << "Sympathy " << sympathy << ", blocks of " << blockSize;
    }
}

// After the material change come blocks of 1024, 4096 and 8192 samples at once
// (the chord falls in the last), then the announced size again: the output is
// that of announced-size blocks, sample for sample.
TEST_F(HostBlockSize, BlocksLongerThanAnnouncedRenderAlike)
{
    for (const int announced : {32, 64, 512})
    {
        std::vector<int> blocks = blocksOf(announced, materialChange);
        blocks.insert(blocks.end(), {1024, 4096, 8192});
        const auto rest = blocksOf(announced, length - materialChange - 1024 - 4096 - 8192);
        blocks.insert(blocks.end(), rest.begin(), rest.end());

        const std::vector<float> actual = render(announced, blocks, 0.0);
        const std::vector<float> expected = render(announced, blocksOf(announced), 0.0);
        ASSERT_EQ(actual.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            differing += actual[i] == expected[i] ? 0 : 1;
        EXPECT_TRUE(std::all_of(actual.begin(), actual.end(), [](float x) { return std::isfinite(x); }));
        EXPECT_EQ(differing, 0u) << "prepared " << announced;
    }
}
