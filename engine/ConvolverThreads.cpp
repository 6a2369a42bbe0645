// zita-convolver runs every partition size above its period on a detached thread of its
// own and offers no call that tells when those threads have started or left:
// - Convlevel::stop() does nothing for a level whose thread has not yet marked itself
//   running, so a convolver stopped right after start_process() and then freed would
//   leave that thread to begin on freed memory;
// - a level thread marks itself idle and only then clears its thread handle, so
//   check_stop() can report a level idle while its thread still writes to it.
// The library's header declares both classes in full; the two fields that tell these
// states (a level's state word, which check_stop() itself reads, and its thread handle)
// are read here through member pointers taken in explicit template instantiations, which
// the language exempts from access checks.

#include "ConvolverThreads.h"

#include <zita-convolver.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qor
{

namespace
{
template <typename Tag, typename Tag::Type value> struct ExposePrivate
{
    friend typename Tag::Type exposed(Tag) { return value; }
};

struct LevelsTag
{
    using Type = Convlevel* (Convproc::*)[Convproc::MAXLEV];
    friend Type exposed(LevelsTag);
};
struct LevelCountTag
{
    using Type = uint32_t Convproc::*;
    friend Type exposed(LevelCountTag);
};
struct QuantumTag
{
    using Type = uint32_t Convproc::*;
    friend Type exposed(QuantumTag);
};
struct SmallestPartitionTag
{
    using Type = uint32_t Convproc::*;
    friend Type exposed(SmallestPartitionTag);
};
struct LevelStateTag
{
    using Type = volatile uint32_t Convlevel::*;
    friend Type exposed(LevelStateTag);
};
struct LevelThreadTag
{
    using Type = pthread_t Convlevel::*;
    friend Type exposed(LevelThreadTag);
};
struct DoneSemaphoreTag
{
    using Type = ZCsema Convlevel::*;
    friend Type exposed(DoneSemaphoreTag);
};
struct IdleStateTag
{
    using Type = uint32_t;
    friend Type exposed(IdleStateTag);
};
struct RunningStateTag
{
    using Type = uint32_t;
    friend Type exposed(RunningStateTag);
};

template struct ExposePrivate<LevelsTag, &Convproc::_convlev>;
template struct ExposePrivate<LevelCountTag, &Convproc::_nlevels>;
template struct ExposePrivate<QuantumTag, &Convproc::_quantum>;
template struct ExposePrivate<SmallestPartitionTag, &Convproc::_minpart>;
template struct ExposePrivate<LevelStateTag, &Convlevel::_stat>;
template struct ExposePrivate<LevelThreadTag, &Convlevel::_pthr>;
template struct ExposePrivate<DoneSemaphoreTag, &Convlevel::_done>;
template struct ExposePrivate<IdleStateTag, Convlevel::ST_IDLE>;
template struct ExposePrivate<RunningStateTag, Convlevel::ST_PROC>;

// How long a start or a stop may take before the convolver is given up.
constexpr auto threadTimeout = std::chrono::seconds(5);
constexpr auto pollInterval = std::chrono::microseconds(100);

uint32_t stateOf(Convlevel& level)
{
    return level.*exposed(LevelStateTag{});
}

pthread_t threadOf(Convlevel& level)
{
    return *const_cast<volatile pthread_t*>(&(level.*exposed(LevelThreadTag{})));
}

// Whether a stopped level's thread has left it for good: idle, with its handle cleared
// (its last write). The thread posts the level's completion semaphore after each piece of
// work; the state words order those writes before its exit on the processor, but
// ThreadSanitizer follows only the semaphore: a post and a wait here acquire every post
// the thread made.
bool hasLeft(Convlevel& level)
{
    if (stateOf(level) != exposed(IdleStateTag{}) || threadOf(level) != 0)
        return false;
    ZCsema& done = level.*exposed(DoneSemaphoreTag{});
    done.post();
    done.wait();
    return true;
}

// True once every threaded level of c satisfies isDone, polling until the time-out.
template <typename LevelCheck> bool waitForLevels(Convproc& c, LevelCheck isDone)
{
    const auto deadline = std::chrono::steady_clock::now() + threadTimeout;
    for (;;)
    {
        Convlevel* const* levels = c.*exposed(LevelsTag{});
        const uint32_t count = c.*exposed(LevelCountTag{});
        // As start_process(): the first level runs inside process() when its partition
        // is the period; every other level has a thread.
        const uint32_t firstThreaded = c.*exposed(SmallestPartitionTag{}) == c.*exposed(QuantumTag{}) ? 1 : 0;
        bool all = true;
        for (uint32_t k = firstThreaded; k < count && all; ++k)
            all = isDone(*levels[k]);
        if (all)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// A new thread inherits the floating-point environment of the thread that creates it:
// this one sets flush-to-zero and denormals-are-zero (as the audio thread has them) for
// the threads created while it lives.
class ScopedFlushDenormals
{
public:
#if defined(__SSE__)
    ScopedFlushDenormals() : saved(_mm_getcsr())
    {
        _mm_setcsr(saved | flushToZero | denormalsAreZero);
    }
    ~ScopedFlushDenormals()
    {
        _mm_setcsr(saved);
    }

private:
    static constexpr unsigned flushToZero = 0x8000, denormalsAreZero = 0x0040; // MXCSR bits
    unsigned saved;
#endif
};

void* emptyThread(void*)
{
    return nullptr;
}

// Whether this process may create a SCHED_FIFO thread at the priority: tries one.
bool mayCreateRealtimeThread(int priority)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = priority;
    pthread_attr_setschedparam(&attr, &param);
    pthread_t probe;
    const bool created = pthread_create(&probe, &attr, emptyThread, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (created)
        pthread_join(probe, nullptr);
    return created;
}
} // namespace

ConvolverScheduling chooseConvolverScheduling(int audioRealtimePriority)
{
    const int priority = audioRealtimePriority - 1;
    if (priority >= sched_get_priority_min(SCHED_FIFO) && mayCreateRealtimeThread(priority))
        return {SCHED_FIFO, priority};
    return {SCHED_OTHER, 0};
}

bool startConvolverThreads(Convproc& convolver, ConvolverScheduling scheduling)
{
    // A new thread takes the name of the thread that creates it.
    char callerName[16] = {};
    const bool named = pthread_getname_np(pthread_self(), callerName, sizeof callerName) == 0;
    pthread_setname_np(pthread_self(), convolverThreadName);
    int result;
    {
        const ScopedFlushDenormals flushDenormals;
        result = convolver.start_process(scheduling.priority, scheduling.policy);
    }
    if (named)
        pthread_setname_np(pthread_self(), callerName);
    if (result != 0)
        return false;

    const uint32_t running = exposed(RunningStateTag{});
    return waitForLevels(convolver, [running](Convlevel& level) { return stateOf(level) == running; });
}

bool stopConvolverThreads(Convproc& convolver)
{
    convolver.stop_process();
    const bool left = waitForLevels(convolver, hasLeft);
    if (left)
        convolver.check_stop(); // the library's own state becomes "stopped", so cleanup() does not wait
    return left;
}

} // namespace qor
