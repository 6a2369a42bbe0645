// The whole processBlock at 48 kHz: the default program with its hall (argument hall 1)
// or with its three distant microphones off (0), 16 voices kept sounding by re-striking
// one key per block, in host blocks of `block` samples paced in real time as a host's
// callbacks come (the worker and the hall's threads run between them), 60 s per case.
// Each block is timed with the thread's CPU clock (other processes do not count) and its
// wall clock: core_share is the CPU time over the audio's duration; p999_us and max_us
// per block against its real-time length (budget_us); over_budget (CPU) and
// over_budget_wall count the blocks that took longer than that; voices the sounding
// voices the display snapshot reports; late the hall's late background periods.
//
// QOR_BENCH_REALTIME=N runs the callbacks on a SCHED_FIFO thread of priority N, as a
// real-time host does.
#include "QorProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <pthread.h>

namespace qor
{
// What the benchmark waits for before it measures.
struct QorProcessorTestAccess
{
    static bool hallInUse(QorProcessor& p) { return p.useHall; }
    static uint32_t hallLateCycles(QorProcessor& p) { return p.hallConvolution.getLateCycles(); }
};
} // namespace qor

using namespace qor;

namespace
{
constexpr double sampleRate = 48000.0;
// Seconds of audio per case: 60, or QOR_BENCH_SECONDS on a machine shared with others.
const double audioSeconds =
    std::getenv("QOR_BENCH_SECONDS") != nullptr ? std::atof(std::getenv("QOR_BENCH_SECONDS")) : 60.0;
constexpr int voices = 16;

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void sleepUntil(double deadline)
{
    timespec t{};
    t.tv_sec = (time_t)deadline;
    t.tv_nsec = (long)((deadline - (double)t.tv_sec) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR)
    {
    }
}

void processBlockDefaultProgram(benchmark::State& state)
{
    const bool hall = state.range(0) != 0;
    const int blockSize = (int)state.range(1);
    if (const char* text = std::getenv("QOR_BENCH_REALTIME"))
    {
        sched_param param{};
        param.sched_priority = std::atoi(text);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        {
            state.SkipWithError("no real-time priority");
            return;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    QorProcessor p;
    if (!hall)
        for (const char* id : {"mic2m", "micAud", "micAmb"})
            p.setParameterById(id, 0.0);
    p.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer none;

    const double budget = blockSize / sampleRate;
    double next = clockSeconds(CLOCK_MONOTONIC);
    auto paced = [&](juce::MidiBuffer& midi)
    {
        next += budget;
        sleepUntil(next);
        const double wall = clockSeconds(CLOCK_MONOTONIC), cpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        p.processBlock(buffer, midi);
        return std::make_pair(clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu,
                              clockSeconds(CLOCK_MONOTONIC) - wall);
    };

    // The worker builds the model and the hall in real time (a rebuild once the
    // audio thread's scheduling is known included).
    for (int i = 0;
         i < (int)(5.0 * sampleRate / blockSize) && (!hall || !QorProcessorTestAccess::hallInUse(p)); ++i)
        paced(none);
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
    paced(chord);
    for (int i = 0; i < (int)(sampleRate / blockSize); ++i) // a second: past any crossfade
        paced(strikes[(size_t)(i % voices)]);

    const uint32_t lateBefore = QorProcessorTestAccess::hallLateCycles(p);
    double sounding = 0.0;
    std::vector<double> cpuTimes, wallTimes;
    cpuTimes.reserve((size_t)state.max_iterations);
    wallTimes.reserve((size_t)state.max_iterations);
    for (auto _ : state)
    {
        const auto [cpu, wall] = paced(strikes[cpuTimes.size() % voices]);
        cpuTimes.push_back(cpu);
        wallTimes.push_back(wall);
        state.SetIterationTime(cpu);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        sounding += p.vizSnapshot.read()[1];
    }
    double total = 0.0;
    for (double t : cpuTimes)
        total += t;
    const auto over = [budget](const std::vector<double>& times)
    { return (double)std::count_if(times.begin(), times.end(), [budget](double t) { return t > budget; }); };
    state.counters["voices"] = sounding / (double)cpuTimes.size();
    state.counters["budget_us"] = budget * 1e6;
    state.counters["over_budget"] = over(cpuTimes);
    state.counters["over_budget_wall"] = over(wallTimes);
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::sort(wallTimes.begin(), wallTimes.end());
    state.counters["p999_us"] = cpuTimes[(size_t)(0.999 * (double)(cpuTimes.size() - 1))] * 1e6;
    state.counters["max_us"] = cpuTimes.back() * 1e6;
    state.counters["wall_max_us"] = wallTimes.back() * 1e6;
    state.counters["core_share"] = total / ((double)cpuTimes.size() * budget);
    state.counters["late"] = (double)(QorProcessorTestAccess::hallLateCycles(p) - lateBefore);
}

const bool registered = []
{
    for (const auto& [hall, block] : {std::pair{1, 64}, std::pair{1, 512}, std::pair{0, 512}})
        benchmark::RegisterBenchmark("processBlockDefaultProgram", processBlockDefaultProgram)
            ->Args({hall, block})
            ->ArgNames({"hall", "block"})
            ->Iterations((benchmark::IterationCount)(audioSeconds * sampleRate / block))
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
