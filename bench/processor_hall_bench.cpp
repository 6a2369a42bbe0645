// The hall convolution alone at its longest setting (12 s decay, all three
// distant microphones, 48 kHz), prepared as the processor prepares it, in host
// blocks of 64, 128 and 512 samples. Arguments: host block, head partition
// (0: JUCE's uniform partitioning). Every callback is timed on its own with the
// thread's CPU clock, so that other processes on the machine do not count; the
// counters are microseconds per callback (p50, p99, max) against the callback's
// real-time length (budget_us), and the mean time over the budget (core_share).
#include "HallImpulse.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace qor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double audioSeconds = 10.0;

// The worker's sum of the three responses at 12 s, each microphone at 0.5.
juce::AudioBuffer<float> longestHall()
{
    std::vector<float> responses[6];
    size_t length = 1;
    for (int i = 0; i < NUM_ROOM_MICS; ++i)
    {
        makeHallImpulse(ROOM_MICS[i], sampleRate, 12.0, 0.5, responses[2 * i], responses[2 * i + 1],
                        1000 + i);
        length = std::max(length, responses[2 * i].size());
    }
    juce::AudioBuffer<float> sum(2, (int)length);
    sum.clear();
    const float gain = 2.0f * 0.5f * 0.5f;
    for (int i = 0; i < NUM_ROOM_MICS; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& r = responses[2 * i + ch];
            sum.addFrom(ch, 0, r.data(), (int)r.size(), gain);
        }
    return sum;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

double percentile(std::vector<double> sorted, double q)
{
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, (size_t)(q * (double)(sorted.size() - 1) + 0.5))];
}

void hallCallback(benchmark::State& state)
{
    const int block = (int)state.range(0);
    const int head = (int)state.range(1);
    const juce::ScopedNoDenormals noDenormals;

    auto convolution =
        head > 0 ? std::make_unique<juce::dsp::Convolution>(juce::dsp::Convolution::NonUniform{head})
                 : std::make_unique<juce::dsp::Convolution>();
    // The processor prepares for max(512, host block).
    convolution->prepare({sampleRate, (juce::uint32)std::max(512, block), 2});
    auto response = longestHall();
    const int length = response.getNumSamples();
    convolution->loadImpulseResponse(std::move(response), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> input(2, block), buffer(2, block);
    juce::Random random(3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            input.setSample(ch, i, 0.1f * (random.nextFloat() - 0.5f));
    auto callback = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input, ch, 0, block);
        juce::dsp::AudioBlock<float> audio(buffer);
        convolution->process(juce::dsp::ProcessContextReplacing<float>(audio));
    };

    // The loader thread prepares the response; then one second for the crossfade.
    for (int i = 0; i < 2000 && convolution->getCurrentIRSize() != length; ++i)
    {
        callback();
        juce::Thread::sleep(5);
    }
    if (convolution->getCurrentIRSize() != length)
    {
        state.SkipWithError("the response was not loaded");
        return;
    }
    for (int i = 0; i < (int)sampleRate / block; ++i)
        callback();

    std::vector<double> times;
    times.reserve((size_t)state.max_iterations);
    for (auto _ : state)
    {
        const double start = threadSeconds();
        callback();
        const double seconds = threadSeconds() - start;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    const double budget = block / sampleRate;
    double total = 0.0;
    for (double t : times)
        total += t;
    const double p99 = percentile(times, 0.99);
    state.counters["budget_us"] = budget * 1e6;
    state.counters["p50_us"] = percentile(times, 0.5) * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["max_us"] = *std::max_element(times.begin(), times.end()) * 1e6;
    state.counters["p99_over_budget"] = p99 / budget;
    state.counters["core_share"] = total / ((double)times.size() * budget);
}

// Enough callbacks for a steady 99th percentile: 10 s of audio per run.
const bool registered = []
{
    for (int block : {64, 128, 512})
        for (int head : {0, 256, 1024, 4096, 8192, 16384})
            benchmark::RegisterBenchmark("hallCallback", hallCallback)
                ->Args({block, head})
                ->Iterations((benchmark::IterationCount)(audioSeconds * sampleRate / block))
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
