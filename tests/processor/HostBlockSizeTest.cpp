// The host's block size does not change the sound: one phrase (hard strikes with
// Glide, a material change while a note sounds, a chord, with Sympathy off and
// on) rendered through the processor at host blocks of 32, 64, 128 and 512
// samples, and in blocks longer than the host announced. The slices differ:
// they end at every block end and every event.

#include "ProcessorFixture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qor;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 144 * 512; // 1.536 s
constexpr int materialChange = 24 * 512;

using Phrase = std::vector<std::pair<int, juce::MidiMessage>>;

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
// The incidentals that draw noise (Contact, Rift, the knocks of Mount) and the
// per-hit variation are off: they share one generator that the voices advance
// slice by slice in voice order, so other slices give other (equally likely)
// draws.
std::vector<float> render(int prepared, const std::vector<int>& blocks, double sympathy)
{
    QorProcessor p;
    QorProcessorTestAccess::stopWorker(p);
    const std::pair<const char*, double> settings[] = {
        {"mic2m", 0},  {"micAud", 0},   {"micAmb", 0},      {"material", 2}, {"hard", 1},
        {"vary", 0},   {"iContact", 0}, {"iBuzz", 0},       {"iMount", 0},   {"iCouple", 0},
        {"iSlice", 0}, {"iGlide", 1},   {"iSymp", sympathy}};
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

// RMS of the difference against the RMS of the reference, in dB.
double differenceDb(const std::vector<float>& x, const std::vector<float>& reference)
{
    double d = 0.0, s = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        d += ((double)x[i] - reference[i]) * ((double)x[i] - reference[i]);
        s += (double)reference[i] * reference[i];
    }
    return d > 0.0 ? 10.0 * std::log10(d / s) : -400.0;
}

using HostBlockSize = ProcessorFixture;
} // namespace

TEST_F(HostBlockSize, RendersAgreeAtEveryBlockSize)
{
    struct Limit
    {
        double sympathy, limitDb;
    };
    for (const Limit l : {Limit{0.0, -60.0}, Limit{1.0, -40.0}})
    {
        const std::vector<float> reference = render(512, blocksOf(512), l.sympathy);
        for (const int blockSize : {32, 64, 128})
        {
            const double db = differenceDb(render(blockSize, blocksOf(blockSize), l.sympathy), reference);
            std::printf("[ figures  ] Sympathy %s, blocks of %d against 512: difference %.1f dB\n",
                        l.sympathy > 0 ? "on" : "off", blockSize, db);
            EXPECT_LT(db, l.limitDb) << "Sympathy " << l.sympathy << ", blocks of " << blockSize;
        }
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
