// The hall's convolution alone at its longest setting (12 s decay, all three distant
// microphones at 0.5), as a host drives it: one callback per block, paced in real time
// (the convolver's background threads need the time between callbacks), 60 s per case.
// Arguments: sample rate, host block, engine (1: the hall's convolver, 0: JUCE's
// NonUniform{16384} convolution it replaced). The audio thread's time per callback is
// taken with its CPU clock (time other processes take does not count) and its wall
// clock; the counters are microseconds per callback against the callback's real-time
// length (budget_us): p50, p99.9 and max of the CPU time, p99.9 and max of the wall time,
// callbacks whose CPU (over_budget) or wall time (over_budget_wall) exceeded the budget,
// the share of a core the audio thread spends in the convolution, the other threads' share
// (background_share: the convolver's relay and partition threads), the late periods (results
// of the long partitions not ready when the audio thread reached them), and the page faults
// and context switches counted inside the callbacks over budget.
//
// QOR_BENCH_REALTIME=N runs the callbacks on a SCHED_FIFO thread of priority N, as a
// real-time host does; the convolver then schedules its threads just below it.
#include "HallConvolver.h"
#include "HallImpulse.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <sys/resource.h>

using namespace qor;

namespace
{
// Seconds of audio per case: 60, or QOR_BENCH_SECONDS on a machine shared with others.
const double audioSeconds =
    std::getenv("QOR_BENCH_SECONDS") != nullptr ? std::atof(std::getenv("QOR_BENCH_SECONDS")) : 60.0;
constexpr double warmUpSeconds = 2.0;

// The worker's sum at 12 s, each microphone at 0.5 (gain 2 * 0.5^2).
void longestHall(double rate, std::vector<float>& left, std::vector<float>& right)
{
    std::array<std::vector<float>, 2 * NUM_ROOM_MICS> responses;
    for (int i = 0; i < NUM_ROOM_MICS; ++i)
        makeHallImpulse(ROOM_MICS[i], rate, 12.0, 0.5, responses[(size_t)(2 * i)],
                        responses[(size_t)(2 * i + 1)], 1000 + i);
    const float gains[NUM_ROOM_MICS] = {0.5f, 0.5f, 0.5f};
    sumHallResponses(responses, gains, left, right);
}

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

double percentile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, (size_t)(q * (double)(values.size() - 1) + 0.5))];
}

// Sleeps until `deadline` (CLOCK_MONOTONIC seconds).
void sleepUntil(double deadline)
{
    timespec t{};
    t.tv_sec = (time_t)deadline;
    t.tv_nsec = (long)((deadline - (double)t.tv_sec) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR)
    {
    }
}

int realtimePriority()
{
    const char* text = std::getenv("QOR_BENCH_REALTIME");
    return text != nullptr ? std::atoi(text) : 0;
}

// The convolution under test, fed stereo blocks in place of the mix.
struct Engine
{
    virtual ~Engine() = default;
    virtual void process(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int n) = 0;
    virtual uint32_t lateCycles() const { return 0; }
};

struct ZitaEngine : Engine
{
    std::unique_ptr<HallConvolver> convolver;
    void process(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int n) override
    {
        convolver->process(in.getReadPointer(0), in.getReadPointer(1), out.getWritePointer(0),
                           out.getWritePointer(1), n);
    }
    uint32_t lateCycles() const override { return convolver->getLateCycles(); }
};

struct JuceEngine : Engine
{
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{16384}};
    void process(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int n) override
    {
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, 0, in, ch, 0, n);
        juce::dsp::AudioBlock<float> block(out.getArrayOfWritePointers(), 2, (size_t)n);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
};

std::unique_ptr<Engine> makeEngine(bool zita, double rate, int block, int audioPriority)
{
    std::vector<float> left, right;
    longestHall(rate, left, right);
    const int maxBlock = std::max(512, block); // as the processor prepares
    if (zita)
    {
        auto e = std::make_unique<ZitaEngine>();
        e->convolver = HallConvolver::create(left.data(), right.data(), left.size(), rate, maxBlock,
                                             chooseConvolverScheduling(audioPriority));
        return e->convolver != nullptr ? std::move(e) : nullptr;
    }
    auto e = std::make_unique<JuceEngine>();
    e->convolution.prepare({rate, (juce::uint32)maxBlock, 2});
    const int length = (int)left.size();
    juce::AudioBuffer<float> response(2, length);
    response.copyFrom(0, 0, left.data(), length);
    response.copyFrom(1, 0, right.data(), length);
    e->convolution.loadImpulseResponse(std::move(response), rate, juce::dsp::Convolution::Stereo::yes,
                                       juce::dsp::Convolution::Trim::no,
                                       juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> in(2, maxBlock), out(2, maxBlock);
    in.clear();
    for (int i = 0; i < 4000 && e->convolution.getCurrentIRSize() != length; ++i)
    {
        e->process(in, out, maxBlock);
        juce::Thread::sleep(5);
    }
    return e->convolution.getCurrentIRSize() == length ? std::move(e) : nullptr;
}

void hallCallback(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const int block = (int)state.range(1);
    const bool zita = state.range(2) != 0;
    const int priority = realtimePriority();
    if (priority > 0)
    {
        sched_param param{};
        param.sched_priority = priority;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        {
            state.SkipWithError("no real-time priority");
            return;
        }
    }
    const juce::ScopedNoDenormals noDenormals;
    auto engine = makeEngine(zita, rate, block, priority);
    if (engine == nullptr)
    {
        state.SkipWithError("the convolution could not be set up");
        return;
    }

    // A steady signal through every partition: noise at -26 dBFS.
    juce::AudioBuffer<float> input(2, block), output(2, block);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const double budget = block / rate;
    // Page faults and context switches inside the callbacks that went over budget: where
    // there are none, the time was taken from the thread by the machine (interrupts, or
    // the host of a virtual machine), not by the convolution.
    double overFaults = 0.0, overSwitches = 0.0;
    double next = clockSeconds(CLOCK_MONOTONIC);
    auto callback = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                input.setSample(ch, i, noise(random));
        next += budget;
        sleepUntil(next);
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const double wall = clockSeconds(CLOCK_MONOTONIC), cpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        engine->process(input, output, block);
        const double cpuTime = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
        const double wallTime = clockSeconds(CLOCK_MONOTONIC) - wall;
        getrusage(RUSAGE_THREAD, &after);
        if (cpuTime > budget)
        {
            overFaults += (double)(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt);
            overSwitches += (double)(after.ru_nvcsw - before.ru_nvcsw + after.ru_nivcsw - before.ru_nivcsw);
        }
        return std::make_pair(cpuTime, wallTime);
    };
    for (int i = 0; i < (int)(warmUpSeconds * rate / block); ++i)
        callback();
    overFaults = overSwitches = 0.0;

    const uint32_t lateBefore = engine->lateCycles();
    std::vector<double> cpuTimes, wallTimes;
    cpuTimes.reserve((size_t)state.max_iterations);
    wallTimes.reserve((size_t)state.max_iterations);
    const double processStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double wallStart = clockSeconds(CLOCK_MONOTONIC);
    for (auto _ : state)
    {
        const auto [cpu, wall] = callback();
        cpuTimes.push_back(cpu);
        wallTimes.push_back(wall);
        state.SetIterationTime(cpu);
        benchmark::DoNotOptimize(output.getReadPointer(0));
    }
    const double elapsed = clockSeconds(CLOCK_MONOTONIC) - wallStart;
    const double audioCpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    const double allCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;

    state.counters["budget_us"] = budget * 1e6;
    state.counters["p50_us"] = percentile(cpuTimes, 0.5) * 1e6;
    state.counters["p999_us"] = percentile(cpuTimes, 0.999) * 1e6;
    state.counters["max_us"] = *std::max_element(cpuTimes.begin(), cpuTimes.end()) * 1e6;
    state.counters["p999_of_budget"] = percentile(cpuTimes, 0.999) / budget;
    state.counters["over_budget"] =
        (double)std::count_if(cpuTimes.begin(), cpuTimes.end(), [&](double t) { return t > budget; });
    state.counters["wall_p999_us"] = percentile(wallTimes, 0.999) * 1e6;
    state.counters["wall_max_us"] = *std::max_element(wallTimes.begin(), wallTimes.end()) * 1e6;
    state.counters["over_budget_wall"] =
        (double)std::count_if(wallTimes.begin(), wallTimes.end(), [&](double t) { return t > budget; });
    // The convolver's own time on the audio thread (the thread's total also holds making
    // the input and the pacing's sleeps and wake-ups).
    double convolverCpu = 0.0;
    for (double t : cpuTimes)
        convolverCpu += t;
    state.counters["audio_share"] = convolverCpu / elapsed;
    state.counters["background_share"] = (allCpu - audioCpu) / elapsed;
    state.counters["over_faults"] = overFaults;
    state.counters["over_switches"] = overSwitches;
    state.counters["late"] = (double)(engine->lateCycles() - lateBefore);
}

const bool registered = []
{
    for (int engine : {1, 0})
        for (int rate : {48000, 96000})
            for (int block : {32, 64, 128, 256, 512, 1024})
                benchmark::RegisterBenchmark("hallCallback", hallCallback)
                    ->Args({rate, block, engine})
                    ->ArgNames({"rate", "block", "zita"})
                    ->Iterations((benchmark::IterationCount)(audioSeconds * rate / block))
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
