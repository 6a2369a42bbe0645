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
// Inside the blocks over budget: minor and major page faults (faults_over) and voluntary and
// involuntary context switches (switches_over) of the audio thread.
//
// busyLoopControl is the control: callbacks paced the same way (rate, block) that only spin
// through a fixed number of clock reads (reads: about the audio thread's mean time per block
// in the case it stands beside). Its blocks over budget and its longest gap between two
// clock reads (gap_max_us) are time the machine took from a thread that waited for nothing,
// touched no new memory and made no system call.
//
// QOR_BENCH_REALTIME=N runs the callbacks on a SCHED_FIFO thread of priority N, as a
// real-time host does. QOR_BENCH_TRACE=PREFIX writes every block of a case to
// PREFIX<case>.csv: its start (s), CPU and wall time (us), CPU number, page faults,
// context switches and, for the control, its longest gap (us).
#include "QorProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <tuple>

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

// One paced block: its start on the monotonic clock, its CPU and wall time, and what
// the kernel counted for the thread meanwhile.
struct BlockRecord
{
    double start = 0.0, cpu = 0.0, wall = 0.0, gap = 0.0;
    int cpuNumber = 0;
    long minorFaults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
};

bool setRealtime(benchmark::State& state)
{
    if (const char* text = std::getenv("QOR_BENCH_REALTIME"))
    {
        sched_param param{};
        param.sched_priority = std::atoi(text);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        {
            state.SkipWithError("no real-time priority");
            return false;
        }
    }
    return true;
}

// Calls `render` once every `budget` seconds of the monotonic clock, as a host's callbacks come.
class Pacer
{
public:
    explicit Pacer(double budgetSeconds) : budget(budgetSeconds), next(clockSeconds(CLOCK_MONOTONIC)) {}

    template <typename Render> BlockRecord operator()(Render&& render)
    {
        next += budget;
        sleepUntil(next);
        BlockRecord r;
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        r.start = clockSeconds(CLOCK_MONOTONIC);
        const double cpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        r.gap = render();
        r.cpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
        r.wall = clockSeconds(CLOCK_MONOTONIC) - r.start;
        getrusage(RUSAGE_THREAD, &after);
        r.cpuNumber = sched_getcpu();
        r.minorFaults = after.ru_minflt - before.ru_minflt;
        r.majorFaults = after.ru_majflt - before.ru_majflt;
        r.voluntarySwitches = after.ru_nvcsw - before.ru_nvcsw;
        r.involuntarySwitches = after.ru_nivcsw - before.ru_nivcsw;
        return r;
    }

private:
    double budget, next;
};

// The counters every case reports from its measured blocks, and the trace.
void report(benchmark::State& state, const std::string& name, std::vector<BlockRecord>& blocks, double budget)
{
    if (const char* prefix = std::getenv("QOR_BENCH_TRACE"))
    {
        if (FILE* f = std::fopen((prefix + name + ".csv").c_str(), "w"))
        {
            std::fprintf(f, "start_s,cpu_us,wall_us,cpu,minflt,majflt,nvcsw,nivcsw,gap_us\n");
            for (const auto& b : blocks)
                std::fprintf(f, "%.6f,%.1f,%.1f,%d,%ld,%ld,%ld,%ld,%.1f\n", b.start, b.cpu * 1e6,
                             b.wall * 1e6, b.cpuNumber, b.minorFaults, b.majorFaults, b.voluntarySwitches,
                             b.involuntarySwitches, b.gap * 1e6);
            std::fclose(f);
        }
    }
    double total = 0.0, overCpu = 0.0, overWall = 0.0, faults = 0.0, switches = 0.0, gap = 0.0;
    std::vector<double> cpuTimes, wallTimes;
    for (const auto& b : blocks)
    {
        total += b.cpu;
        cpuTimes.push_back(b.cpu);
        wallTimes.push_back(b.wall);
        gap = std::max(gap, b.gap);
        overWall += b.wall > budget ? 1.0 : 0.0;
        if (b.cpu > budget)
        {
            overCpu += 1.0;
            faults += (double)(b.minorFaults + b.majorFaults);
            switches += (double)(b.voluntarySwitches + b.involuntarySwitches);
        }
    }
    state.counters["budget_us"] = budget * 1e6;
    state.counters["over_budget"] = overCpu;
    state.counters["over_budget_wall"] = overWall;
    state.counters["faults_over"] = faults;
    state.counters["switches_over"] = switches;
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::sort(wallTimes.begin(), wallTimes.end());
    state.counters["p999_us"] = cpuTimes[(size_t)(0.999 * (double)(cpuTimes.size() - 1))] * 1e6;
    state.counters["max_us"] = cpuTimes.back() * 1e6;
    state.counters["wall_max_us"] = wallTimes.back() * 1e6;
    state.counters["core_share"] = total / ((double)cpuTimes.size() * budget);
    if (gap > 0.0)
        state.counters["gap_max_us"] = gap * 1e6;
}

void processBlockDefaultProgram(benchmark::State& state)
{
    const bool hall = state.range(0) != 0;
    const int blockSize = (int)state.range(1);
    if (!setRealtime(state))
        return;

    const juce::ScopedJuceInitialiser_GUI juce;
    QorProcessor p;
    if (!hall)
        for (const char* id : {"mic2m", "micAud", "micAmb"})
            p.setParameterById(id, 0.0);
    p.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer none;

    const double budget = blockSize / sampleRate;
    Pacer pacer(budget);
    auto paced = [&](juce::MidiBuffer& midi)
    {
        return pacer(
            [&]
            {
                p.processBlock(buffer, midi);
                return 0.0;
            });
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
    std::vector<BlockRecord> blocks;
    blocks.reserve((size_t)state.max_iterations);
    for (auto _ : state)
    {
        blocks.push_back(paced(strikes[blocks.size() % voices]));
        state.SetIterationTime(blocks.back().cpu);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        sounding += p.vizSnapshot.read()[1];
    }
    state.counters["voices"] = sounding / (double)blocks.size();
    state.counters["late"] = (double)(QorProcessorTestAccess::hallLateCycles(p) - lateBefore);
    report(state, "instrument_hall" + std::to_string((int)hall) + "_block" + std::to_string(blockSize),
           blocks, budget);
}

void busyLoopControl(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const int blockSize = (int)state.range(1);
    const long controlReads = (long)state.range(2);
    if (!setRealtime(state))
        return;
    const double budget = blockSize / rate;
    Pacer pacer(budget);
    auto spin = [controlReads]
    {
        double last = clockSeconds(CLOCK_MONOTONIC), gap = 0.0;
        for (long i = 0; i < controlReads; ++i)
        {
            const double now = clockSeconds(CLOCK_MONOTONIC);
            gap = std::max(gap, now - last);
            last = now;
        }
        return gap;
    };
    for (int i = 0; i < (int)(rate / blockSize); ++i)
        pacer(spin);
    std::vector<BlockRecord> blocks;
    blocks.reserve((size_t)state.max_iterations);
    for (auto _ : state)
    {
        blocks.push_back(pacer(spin));
        state.SetIterationTime(blocks.back().cpu);
    }
    report(state, "control_" + std::to_string((int)rate) + "_block" + std::to_string(blockSize), blocks,
           budget);
}

const bool registered = []
{
    for (const auto& [hall, block] :
         {std::pair{1, 64}, std::pair{0, 64}, std::pair{1, 512}, std::pair{0, 512}})
        benchmark::RegisterBenchmark("processBlockDefaultProgram", processBlockDefaultProgram)
            ->Args({hall, block})
            ->ArgNames({"hall", "block"})
            ->Iterations((benchmark::IterationCount)(audioSeconds * sampleRate / block))
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    // About the audio thread's mean time per block: the instrument at 64 samples (170 us)
    // and the longest hall alone at 96 kHz in 32 (5 us).
    for (const auto& [rate, block, reads] : {std::tuple{48000, 64, 5000}, std::tuple{96000, 32, 150}})
        benchmark::RegisterBenchmark("busyLoopControl", busyLoopControl)
            ->Args({rate, block, reads})
            ->ArgNames({"rate", "block", "reads"})
            ->Iterations((benchmark::IterationCount)(audioSeconds * rate / block))
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
