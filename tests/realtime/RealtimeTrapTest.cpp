// The trap itself: every form of allocation, release, lock and wake-up it
// promises to see is seen, try-locks and other threads are not counted.

#include "RealtimeTrap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using qor::test::RealtimeTrap;
using qor::test::TrapCounts;

namespace
{
// Keeps the compiler from eliding an allocation whose result looks unused.
void escape(void* p)
{
    // The empty asm takes p as an input and clobbers memory, so the compiler must assume the
    // pointer is read and cannot drop the allocation that made it.
    asm volatile("" : : "g"(p) : "memory");
}

// One live block shared by a form's steps: before or act puts a pointer here, and act or after
// frees it, so each form leaves nothing behind.
void* held = nullptr;

// Picks which of the trap's counts a form must raise and which must stay zero.
enum class Kind
{
    allocation,
    release,
    lock,
    wake
};

// One way of doing a counted thing. Only act runs inside the trap, so the allocations or frees
// that set it up or tear it down never reach the counts.
struct Form
{
    const char* name;
    Kind kind;
    void (*before)(); // disarmed
    void (*act)();    // armed
    void (*after)();  // disarmed
};

// The before or after step of forms that need no setup or teardown.
void nothing() {}
void freeHeld()
{
    std::free(held);
}
// Gives the realloc and free forms a live 64-byte block to work on while the trap is still
// disarmed.
void mallocHeld()
{
    held = std::malloc(64);
}
void newHeld()
{
    held = ::operator new(64);
}
void newArrayHeld()
{
    held = ::operator new[](64);
}
// Allocates 128 bytes at alignment 64, matching the sizes and alignment that the aligned delete
// forms pass back.
void newAlignedHeld()
{
    held = ::operator new(128, std::align_val_t(64));
}
void newAlignedArrayHeld()
{
    held = ::operator new[](128, std::align_val_t(64));
}
void deleteHeld()
{
    ::operator delete(held);
}
void deleteArrayHeld()
{
    ::operator delete[](held);
}
void deleteAlignedHeld()
{
    ::operator delete(held, std::align_val_t(64));
}
void deleteAlignedArrayHeld()
{
    ::operator delete[](held, std::align_val_t(64));
}

// These are globals because the act steps are lambdas that capture nothing (they convert to plain
// function pointers), so they can reach only shared state.
juce::AudioBuffer<float> audioBuffer;
juce::Array<int> array;
std::vector<double> vector;
pthread_mutex_t pthreadMutex = PTHREAD_MUTEX_INITIALIZER;
std::mutex stdMutex;
// Set up in the sem_post form's before step and destroyed in its after step, both disarmed.
sem_t semaphore;
juce::CriticalSection criticalSection;

// Each group's entries rely on the paired helpers above, so a new release form needs a before step
// that allocates in the matching way.
const Form forms[] = {
    // Allocations: the C library.
    {"malloc", Kind::allocation, nothing, [] { escape(held = std::malloc(24)); }, freeHeld},
    {"calloc", Kind::allocation, nothing, [] { escape(held = std::calloc(3, 8)); }, freeHeld},
    {"realloc", Kind::allocation, mallocHeld, [] { escape(held = std::realloc(held, 4096)); }, freeHeld},
    {"aligned_alloc", Kind::allocation, nothing, [] { escape(held = std::aligned_alloc(64, 128)); },
     freeHeld},
    {"posix_memalign", Kind::allocation, nothing,
     [] { escape(posix_memalign(&held, 64, 128) == 0 ? held : nullptr); }, freeHeld},
    // Allocations: every operator new.
    {"operator new", Kind::allocation, nothing, [] { escape(held = ::operator new(24)); }, deleteHeld},
    {"operator new[]", Kind::allocation, nothing, [] { escape(held = ::operator new[](24)); },
     deleteArrayHeld},
    {"aligned operator new", Kind::allocation, nothing,
     [] { escape(held = ::operator new(128, std::align_val_t(64))); }, deleteAlignedHeld},
    {"aligned operator new[]", Kind::allocation, nothing,
     [] { escape(held = ::operator new[](128, std::align_val_t(64))); }, deleteAlignedArrayHeld},
    {"nothrow operator new", Kind::allocation, nothing,
     [] { escape(held = ::operator new(24, std::nothrow)); }, deleteHeld},
    {"nothrow operator new[]", Kind::allocation, nothing,
     [] { escape(held = ::operator new[](24, std::nothrow)); }, deleteArrayHeld},
    {"aligned nothrow operator new", Kind::allocation, nothing,
     [] { escape(held = ::operator new(128, std::align_val_t(64), std::nothrow)); }, deleteAlignedHeld},
    {"new-expression", Kind::allocation, nothing, [] { escape(held = new int(3)); },
     [] { delete static_cast<int*>(held); }},
    // Allocations: containers that reach malloc or operator new underneath.
    {"juce::AudioBuffer::setSize", Kind::allocation, nothing, [] { audioBuffer.setSize(2, 4096); },
     [] { audioBuffer = {}; }},
    {"juce::Array::add", Kind::allocation, nothing, [] { array.add(1); }, [] { array.clear(); }},
    {"std::vector::push_back", Kind::allocation, nothing, [] { vector.push_back(1.0); },
     [] { std::vector<double>().swap(vector); }},

    // Releases.
    {"free", Kind::release, mallocHeld, freeHeld, nothing},
    {"operator delete", Kind::release, newHeld, deleteHeld, nothing},
    {"operator delete[]", Kind::release, newArrayHeld, deleteArrayHeld, nothing},
    {"sized operator delete", Kind::release, newHeld, [] { ::operator delete(held, 64); }, nothing},
    {"sized operator delete[]", Kind::release, newArrayHeld, [] { ::operator delete[](held, 64); }, nothing},
    {"aligned operator delete", Kind::release, newAlignedHeld, deleteAlignedHeld, nothing},
    {"aligned operator delete[]", Kind::release, newAlignedArrayHeld, deleteAlignedArrayHeld, nothing},
    {"sized aligned operator delete", Kind::release, newAlignedHeld,
     [] { ::operator delete(held, 128, std::align_val_t(64)); }, nothing},
    {"sized aligned operator delete[]", Kind::release, newAlignedArrayHeld,
     [] { ::operator delete[](held, 128, std::align_val_t(64)); }, nothing},
    {"nothrow operator delete", Kind::release, newHeld, [] { ::operator delete(held, std::nothrow); },
     nothing},
    {"nothrow operator delete[]", Kind::release, newArrayHeld,
     [] { ::operator delete[](held, std::nothrow); }, nothing},
    {"aligned nothrow operator delete", Kind::release, newAlignedHeld,
     [] { ::operator delete(held, std::align_val_t(64), std::nothrow); }, nothing},

    // Locks.
    {"pthread_mutex_lock", Kind::lock, nothing,
     []
     {
         // Only the lock is counted; the unlock is not intercepted, so this form adds exactly one
         // lock.
         pthread_mutex_lock(&pthreadMutex);
         pthread_mutex_unlock(&pthreadMutex);
     },
     nothing},
    {"pthread_mutex_timedlock", Kind::lock, nothing,
     []
     {
         // The deadline is ten seconds ahead on the real-time clock. The mutex is free, so the
         // call returns 0 at once, and it is unlocked only on that success.
         timespec until{};
         clock_gettime(CLOCK_REALTIME, &until);
         until.tv_sec += 10;
         if (pthread_mutex_timedlock(&pthreadMutex, &until) == 0)
             pthread_mutex_unlock(&pthreadMutex);
     },
     nothing},
    {"std::mutex", Kind::lock, nothing, [] { const std::lock_guard<std::mutex> lock(stdMutex); }, nothing},
    {"juce::CriticalSection", Kind::lock, nothing, [] { const juce::ScopedLock lock(criticalSection); },
     nothing},

    // Wake-ups.
    {"sem_post", Kind::wake, [] { sem_init(&semaphore, 0, 0); }, [] { sem_post(&semaphore); },
     [] { sem_destroy(&semaphore); }},
};
} // namespace

// A fresh trap for each form starts from zero, and during arms it around act alone.
TEST(RealtimeTrap, CountsEveryFormOfAllocationReleaseAndLock)
{
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.name);
        RealtimeTrap trap;
        form.before();
        const TrapCounts c = trap.during(form.act);
        form.after();
        // Allocation forms only need at least one count, since a container may allocate more than
        // once. No lock may appear.
        switch (form.kind)
        {
        case Kind::allocation:
            EXPECT_GE(c.allocations, 1);
            EXPECT_EQ(c.locks, 0);
            break;
        case Kind::release:
            EXPECT_EQ(c.allocations, 0);
            EXPECT_GE(c.releases, 1);
            EXPECT_EQ(c.locks, 0);
            break;
        case Kind::lock:
            EXPECT_EQ(c.allocations, 0);
            EXPECT_EQ(c.releases, 0);
            EXPECT_GE(c.locks, 1);
            break;
        // sem_post is intercepted once per call, so one post must give exactly one wake.
        case Kind::wake:
            EXPECT_EQ(c.locks, 0);
            EXPECT_EQ(c.wakes, 1);
            break;
        }
    }
}

// The trap counts only pthread_mutex_lock and pthread_mutex_timedlock, so the try-lock paths of
// all three locks must add nothing.
TEST(RealtimeTrap, TryLocksAndTheUnarmedAreNotCounted)
{
    RealtimeTrap trap;
    juce::SpinLock spin;
    const TrapCounts tries = trap.during(
        [&]
        {
            if (spin.tryEnter())
                spin.exit();
            if (criticalSection.tryEnter())
                criticalSection.exit();
            if (pthread_mutex_trylock(&pthreadMutex) == 0)
                pthread_mutex_unlock(&pthreadMutex);
            // countRelease skips null pointers, so freeing or deleting null is not a release.
            std::free(nullptr);
            ::operator delete(nullptr);
        });
    EXPECT_EQ(tries.allocations, 0);
    EXPECT_EQ(tries.releases, 0);
    EXPECT_EQ(tries.locks, 0);

    // Disarmed: nothing is added to what was counted.
    escape(held = std::malloc(16));
    // during has already disarmed the trap, so this malloc, free and lock add nothing to what
    // counts reports.
    std::free(held);
    {
        const std::lock_guard<std::mutex> lock(stdMutex);
    }
    EXPECT_EQ(trap.counts().allocations, 0);
    EXPECT_EQ(trap.counts().locks, 0);
}

// The counts live in thread-local storage. Work done on another thread while this thread's trap is
// armed must therefore leave every count at zero.
TEST(RealtimeTrap, CountsOnlyTheThreadThatArmedIt)
{
    // A handshake: at 0 the other thread waits, at 1 this trap is armed, and at 2 the other thread
    // is finished.
    std::atomic<int> step{0};
    std::thread other(
        [&]
        {
            // A spin on the atomic, not a lock or condition variable, so the wait cannot count a
            // lock on either thread.
            while (step.load() == 0)
            {
            }
            escape(held = std::malloc(32));
            std::free(held);
            {
                const std::lock_guard<std::mutex> lock(stdMutex);
            }
            // A semaphore on the other thread's own stack, so its post is the only wake this test
            // makes.
            sem_t posted;
            sem_init(&posted, 0, 0);
            sem_post(&posted);
            sem_destroy(&posted);
            step = 2;
        });
    RealtimeTrap trap;
    trap.arm();
    step = 1;
    // The armed thread spins rather than blocks, so nothing of its own can enter the counts while
    // the other thread works.
    while (step.load() != 2)
    {
    }
    // Disarming before join keeps join and the thread's teardown out of the armed span.
    trap.disarm();
    other.join();
    EXPECT_EQ(trap.counts().allocations, 0);
    EXPECT_EQ(trap.counts().releases, 0);
    EXPECT_EQ(trap.counts().locks, 0);
    EXPECT_EQ(trap.counts().wakes, 0);
}
