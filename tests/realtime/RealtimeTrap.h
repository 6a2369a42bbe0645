#pragma once

#include <utility>

namespace qor::test
{

// What an audio thread must not do, as counted by the trap.
struct TrapCounts
{
    long allocations =
        0;             // malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign, every operator new
    long releases = 0; // free and every operator delete, of a pointer that is not null
    long locks = 0;    // pthread_mutex_lock and pthread_mutex_timedlock (a try-lock is not counted)
    long wakes = 0;    // sem_post: waking another thread (which may stall the caller)
};

// The real-time trap: while armed, it counts the heap allocations, heap
// releases, mutex locks and wake-ups of other threads that the calling thread makes, in the C library
// and in C++ alike (JUCE's buffers allocate through malloc). Other threads
// are never counted. Linking this library into a test program replaces the
// program's allocator entry points (see RealtimeTrap.cpp); it is meant for
// test programs only.
//
// A trap belongs to the thread that made it: arm, disarm and read it there.
class RealtimeTrap
{
public:
    RealtimeTrap();  // counts from zero, not armed
    ~RealtimeTrap(); // disarms
    RealtimeTrap(const RealtimeTrap&) = delete;
    RealtimeTrap& operator=(const RealtimeTrap&) = delete;

    void arm();
    void disarm();

    // Everything counted while this trap was armed.
    TrapCounts counts() const;

    // Arms the trap around fn alone; returns what fn did.
    template <typename Fn> TrapCounts during(Fn&& fn)
    {
        const TrapCounts before = counts();
        arm();
        std::forward<Fn>(fn)();
        disarm();
        const TrapCounts after = counts();
        return {after.allocations - before.allocations, after.releases - before.releases,
                after.locks - before.locks, after.wakes - before.wakes};
    }

private:
    TrapCounts start;   // the thread's counts when this trap was last armed
    TrapCounts counted; // totals of the earlier armed spans
    bool armed = false;
};

} // namespace qor::test
