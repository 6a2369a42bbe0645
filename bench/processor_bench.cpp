// The whole processBlock at 48 kHz in 512-sample blocks: the default program
// with its hall, 16 voices kept sounding by re-striking one key per block.
// Each block is timed with the thread's CPU clock (other processes on the
// machine do not count): core_share is that time over the audio's duration,
// with the hall (argument 1) and with its three distant microphones off (0);
// p99_us and max_us per block against its real-time length (budget_us); voices
// the sounding voices the display snapshot reports.
#include "QorProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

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

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void processBlockDefaultProgram(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QorProcessor p;
    const bool hall = state.range(0) != 0;
    if (!hall)
        for (const char* id : {"mic2m", "micAud", "micAmb"})
            p.setParameterById(id, 0.0);
    p.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer none;

    // The worker builds the model and the room response in real time.
    for (int i = 0; i < (hall ? 1000 : 100) && !QorProcessorTestAccess::hallInUse(p); ++i)
    {
        p.processBlock(buffer, none);
        juce::Thread::sleep(5);
    }
    if (hall && !QorProcessorTestAccess::hallInUse(p))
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
    std::vector<double> times;
    times.reserve((size_t)state.max_iterations);
    for (auto _ : state)
    {
        const double start = threadSeconds();
        p.processBlock(buffer, strikes[times.size() % voices]);
        const double seconds = threadSeconds() - start;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        sounding += p.vizSnapshot.read()[1];
    }
    const double budget = blockSize / sampleRate;
    double total = 0.0;
    for (double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    state.counters["voices"] = sounding / (double)times.size();
    state.counters["budget_us"] = budget * 1e6;
    state.counters["p99_us"] = times[(size_t)(0.99 * (double)(times.size() - 1))] * 1e6;
    state.counters["max_us"] = times.back() * 1e6;
    state.counters["core_share"] = total / ((double)times.size() * budget);
}
} // namespace

BENCHMARK(processBlockDefaultProgram)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
