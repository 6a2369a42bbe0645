#include "ConvolverRelay.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qor
{

namespace
{
// The rings hold at least this many periods (about a third of a second at the hall's
// periods), and always more than the delay and two blocks span, so that a result is never
// overwritten while the audio thread may still read it.
constexpr uint64_t smallestRing = 64;
// The relay's timer fires this many times per period.
constexpr uint32_t wakesPerPeriod = 2;
constexpr long nanosecondsPerSecond = 1000000000;

uint64_t ringPeriodsFor(uint32_t period, uint32_t delay, int maxBlockSize)
{
    const uint64_t needed = (delay + 2 * (uint64_t)std::max(1, maxBlockSize)) / period + 4;
    uint64_t n = smallestRing;
    while (n < needed)
        n *= 2;
    return n;
}

timespec toTimespec(int64_t nanoseconds)
{
    return {(time_t)(nanoseconds / nanosecondsPerSecond), (long)(nanoseconds % nanosecondsPerSecond)};
}

int64_t monotonicNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * nanosecondsPerSecond + t.tv_nsec;
}

bool startThread(pthread_t& thread, void* (*body)(void*), void* argument, ConvolverScheduling scheduling)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (scheduling.policy != SCHED_OTHER)
    {
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, scheduling.policy);
        sched_param param{};
        param.sched_priority = scheduling.priority;
        pthread_attr_setschedparam(&attr, &param);
    }
    bool started = pthread_create(&thread, &attr, body, argument) == 0;
    pthread_attr_destroy(&attr);
    // Without the privilege after all: normal scheduling still works.
    if (!started && scheduling.policy != SCHED_OTHER)
        started = pthread_create(&thread, nullptr, body, argument) == 0;
    if (started)
        pthread_setname_np(thread, convolverThreadName);
    return started;
}
} // namespace

ConvolverRelay::ConvolverRelay(std::unique_ptr<ConvolverStage> s, uint32_t d, double sampleRate,
                               int maxBlockSize)
    : stage(std::move(s)), period(stage->getPeriod()), delay(d),
      ringPeriods(ringPeriodsFor(period, delay, maxBlockSize)), ringMask(ringPeriods * period - 1),
      maxBlockSize(std::max(1, maxBlockSize)),
      intervalNanoseconds(
          std::max(100000L, std::lround((double)period / wakesPerPeriod / sampleRate * nanosecondsPerSecond)))
{
    for (int ch = 0; ch < 2; ++ch)
    {
        input[ch].reset(new std::atomic<float>[ringPeriods * period]);
        results[ch].reset(new std::atomic<float>[ringPeriods * period]);
        for (uint64_t i = 0; i < ringPeriods * period; ++i)
        {
            input[ch][i].store(0.0f, std::memory_order_relaxed);
            results[ch][i].store(0.0f, std::memory_order_relaxed);
        }
    }
}

std::unique_ptr<ConvolverRelay> ConvolverRelay::create(std::unique_ptr<ConvolverStage> stage, uint32_t delay,
                                                       double sampleRate, int maxBlockSize,
                                                       ConvolverScheduling scheduling)
{
    std::unique_ptr<ConvolverRelay> relay(
        new ConvolverRelay(std::move(stage), delay, sampleRate, maxBlockSize));
    relay->threadStarted = startThread(relay->thread, &ConvolverRelay::run, relay.get(), scheduling);
    return relay->threadStarted ? std::move(relay) : nullptr;
}

ConvolverRelay::~ConvolverRelay()
{
    if (threadStarted)
    {
        stopping.store(true, std::memory_order_release);
        pthread_join(thread, nullptr);
    }
    stage.reset(); // its own threads next, while the rings still exist
}

void* ConvolverRelay::run(void* argument)
{
    auto& relay = *static_cast<ConvolverRelay*>(argument);
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as the audio thread
#endif
    // An absolute schedule: the timer does not drift with the work done between wakes.
    int64_t next = monotonicNanoseconds();
    while (!relay.stopping.load(std::memory_order_acquire))
    {
        next += relay.intervalNanoseconds;
        const timespec until = toTimespec(next);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
        {
        }
        // After a stall, start a fresh schedule rather than firing for every missed tick.
        const int64_t now = monotonicNanoseconds();
        if (now - next > relay.intervalNanoseconds)
            next = now;
        if (!relay.busy.exchange(true, std::memory_order_acquire))
        {
            relay.catchUp();
            relay.busy.store(false, std::memory_order_release);
        }
    }
    return nullptr;
}

void ConvolverRelay::catchUp()
{
    const uint64_t available = written.load(std::memory_order_acquire) / period;
    for (; taken < available; ++taken)
    {
        const uint64_t start = taken * period;
        float* in[2] = {stage->periodInput(0), stage->periodInput(1)};
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < period; ++i)
                in[ch][i] = input[ch][(start + i) & ringMask].load(std::memory_order_relaxed);
        // Whether the audio thread had begun to overwrite the period before it was copied.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (claimed.load(std::memory_order_relaxed) > start + ringMask + 1)
            for (float* x : in)
                std::fill(x, x + period, 0.0f);

        stage->processPeriod(true);

        const uint64_t slot = (taken & (ringPeriods - 1)) * period;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = stage->periodOutput((uint32_t)ch);
            for (uint32_t i = 0; i < period; ++i)
                results[ch][slot + i].store(y[i], std::memory_order_relaxed);
        }
        produced.store(taken + 1, std::memory_order_release);
    }
}

void ConvolverRelay::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             int n, bool offline)
{
    // The rings are sized for blocks of up to maxBlockSize.
    for (int done = 0; done < n;)
    {
        const int count = std::min(n - done, maxBlockSize);
        processChunk(inLeft + done, inRight + done, outLeft + done, outRight + done, count, offline);
        done += count;
    }
}

void ConvolverRelay::processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                  int n, bool offline)
{
    const uint64_t start = position;
    position += (uint64_t)n;
    claimed.store(position, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const float* in[2] = {inLeft, inRight};
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            input[ch][(start + (uint64_t)i) & ringMask].store(in[ch][i], std::memory_order_relaxed);
    written.store(position, std::memory_order_release);

    if (offline)
    {
        while (busy.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
        catchUp();
        busy.store(false, std::memory_order_release);
    }
    addResults(start, outLeft, outRight, n);
}

// Output sample t is the stage's result for t - delay: result sample v = t - delay lies in
// the period v / period - 1 (the stage's first period of output is silence).
void ConvolverRelay::addResults(uint64_t start, float* outLeft, float* outRight, int n)
{
    float* out[2] = {outLeft, outRight};
    const uint64_t end = start + (uint64_t)n;
    const uint64_t silentUntil = (uint64_t)delay + period;
    for (uint64_t t = std::max(start, std::min(end, silentUntil)); t < end;)
    {
        const uint64_t v = t - delay;
        const uint64_t resultPeriod = v / period - 1;
        const uint32_t offset = (uint32_t)(v % period);
        const uint32_t count = (uint32_t)std::min<uint64_t>(end - t, period - offset);
        if (produced.load(std::memory_order_acquire) > resultPeriod)
        {
            const uint64_t slot = (resultPeriod & (ringPeriods - 1)) * period + offset;
            for (int ch = 0; ch < 2; ++ch)
            {
                float* o = out[ch] + (t - start);
                for (uint32_t i = 0; i < count; ++i)
                    o[i] += results[ch][slot + i].load(std::memory_order_relaxed);
            }
        }
        else if (resultPeriod != lastLate)
        {
            lastLate = resultPeriod;
            lateCycles.fetch_add(1, std::memory_order_relaxed);
        }
        t += count;
    }
}

} // namespace qor
