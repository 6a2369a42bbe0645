// Speed of the output chain: building the hall's room responses (worker thread) and
// the body bank, mix and output stage per sample (audio thread).
#include "BodyBank.h"
#include "HallImpulse.h"
#include "OutputLimiter.h"
#include "OutputStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace qor;

namespace
{

// The worker's rebuild for the longest hall (12 s): all three microphones, into the
// vectors the worker keeps. Argument: rate.
void hallRebuild(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    std::vector<float> responses[6];
    auto build = [&]
    {
        for (int i = 0; i < NUM_ROOM_MICS; ++i)
            makeHallImpulse(ROOM_MICS[i], sampleRate, 12.0, 0.5, responses[2 * i], responses[2 * i + 1],
                            1000 + i);
        benchmark::DoNotOptimize(responses[5].data());
    };
    build(); // the worker's first build sizes the vectors
    for (auto _ : state)
        build();
    state.counters["samples"] = static_cast<double>(responses[4].size());
}
BENCHMARK(hallRebuild)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// The same into fresh vectors, as the worker's first build after start.
void hallFirstBuild(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    for (auto _ : state)
    {
        std::vector<float> responses[6];
        for (int i = 0; i < NUM_ROOM_MICS; ++i)
            makeHallImpulse(ROOM_MICS[i], sampleRate, 12.0, 0.5, responses[2 * i], responses[2 * i + 1],
                            1000 + i);
        benchmark::DoNotOptimize(responses[5].data());
    }
}
BENCHMARK(hallFirstBuild)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// One response, the longest row (Ambience, 12 s), into kept vectors. Argument: rate.
void hallLongestResponse(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    std::vector<float> left, right;
    makeHallImpulse(ROOM_MICS[2], sampleRate, 12.0, 0.5, left, right, 1002);
    for (auto _ : state)
    {
        makeHallImpulse(ROOM_MICS[2], sampleRate, 12.0, 0.5, left, right, 1002);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(hallLongestResponse)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// Body pass, mix and output stage over sub-blocks of 512 samples at 48 kHz, with a hall
// signal. Argument: body type (0 "None", 4 "Soundboard" with 24 resonances).
void bodyAndOutputStage(benchmark::State& state)
{
    const int body = static_cast<int>(state.range(0));
    const int n = 512;
    std::vector<double> renderL(n), renderR(n), bodyL(n), bodyR(n);
    std::vector<float> mixL(n), mixR(n), wetL(n), wetR(n), outL(n), outR(n);
    for (int j = 0; j < n; ++j)
    {
        renderL[j] = 0.6 * std::sin(0.05 * j);
        renderR[j] = 0.5 * std::sin(0.031 * j);
        wetL[j] = static_cast<float>(0.1 * std::sin(0.013 * j));
        wetR[j] = static_cast<float>(0.1 * std::cos(0.017 * j));
    }

    BodyBank bank;
    designBody(bank, body, 48000);
    OutputGains gains;
    OutputLimiter limiter;
    limiter.design(48000);
    gains.prepare(48000, 0, 0.0, 0.7, 0.0, 0.6, 0.4); // then every gain glides to the targets
    gains.setTargets(body, 0.4, 0.7, 0.8, 0.6, 0.4);

    for (auto _ : state)
    {
        double peak = 0.0;
        runBody(bank, body, gains.bodyGain, renderL.data(), renderR.data(), bodyL.data(), bodyR.data(), n);
        mixOutput(gains, renderL.data(), renderR.data(), bodyL.data(), bodyR.data(), mixL.data(), mixR.data(),
                  n);
        runOutputStage(gains, limiter, mixL.data(), mixR.data(), wetL.data(), wetR.data(), outL.data(),
                       outR.data(), 0, n, peak);
        benchmark::DoNotOptimize(outR.data());
        benchmark::DoNotOptimize(peak);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(bodyAndOutputStage)->Arg(0)->Arg(4);

} // namespace
