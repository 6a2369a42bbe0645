// The whole processBlock at 48 kHz in 512-sample blocks: the default program
// with its hall, 16 voices kept sounding by re-striking one key per block.
// core_share is the processing time over the audio's duration; voices the
// sounding voices the display snapshot reports.
#include "QorProcessor.h"

#include <benchmark/benchmark.h>

namespace qor
{
// What the benchmark waits for before it measures.
struct QorProcessorTestAccess
{
    static bool hallInUse(QorProcessor& p) { return p.useHall && p.hallConvolution.getCurrentIRSize() >= 2; }
};
} // namespace qor

using namespace qor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int voices = 16;

void processBlockDefaultProgram(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QorProcessor p;
    p.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer none;

    // The worker builds the model and the room response in real time.
    for (int i = 0; i < 1000 && !QorProcessorTestAccess::hallInUse(p); ++i)
    {
        p.processBlock(buffer, none);
        juce::Thread::sleep(5);
    }
    if (!QorProcessorTestAccess::hallInUse(p))
    {
        state.SkipWithError("the hall did not start");
        return;
    }

    std::vector<juce::MidiBuffer> strikes(voices);
    juce::MidiBuffer chord;
    for (int v = 0; v < voices; ++v)
    {
        const auto on = juce::MidiMessage::noteOn(1, 40 + 3 * v, (juce::uint8)100);
        strikes[(size_t)v].addEvent(on, 0);
        chord.addEvent(on, 0);
    }
    p.processBlock(buffer, chord);
    for (int i = 0; i < 100; ++i) // past the hall's crossfade
        p.processBlock(buffer, strikes[(size_t)(i % voices)]);

    double sounding = 0.0;
    long long blocks = 0;
    for (auto _ : state)
    {
        p.processBlock(buffer, strikes[(size_t)(blocks % voices)]);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        sounding += p.vizSnapshot.read()[1];
        ++blocks;
    }
    state.counters["voices"] = sounding / (double)blocks;
    state.counters["core_share"] = benchmark::Counter(
        (double)blocks * blockSize / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(processBlockDefaultProgram)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
