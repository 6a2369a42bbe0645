// The audio thread must neither allocate nor wait on a lock. This program
// counts heap calls (malloc, calloc, realloc, free and the aligned forms, which
// operator new and delete also reach) and mutex locks made by the thread that
// has armed the trap, then plays a busy session through processBlock.

#include "ProcessorFixture.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <thread>

namespace
{
thread_local bool trapArmed = false;
std::atomic<int> allocations {0};
std::atomic<int> frees{0};
std::atomic<int> locks {0};

void countAllocation()
{
    if (trapArmed)
        ++allocations;
}
} // namespace

// glibc's own entry points, so that every library in the process comes here.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    void* malloc(size_t size)
    {
        countAllocation();
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, size_t size)
    {
        countAllocation();
        return __libc_realloc(p, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        countAllocation();
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
    void free(void* p)
    {
        if (trapArmed && p != nullptr)
            ++frees;
        __libc_free(p);
    }
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    using Fn = int (*)(pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (trapArmed)
        ++locks;
    return real(m);
}

using namespace qor;

using RealtimeSafety = ProcessorFixture;

TEST(RealtimeTrap, SeesAllocationsAndLocksOfTheArmedThreadOnly)
{
    juce::CriticalSection section;
    trapArmed = true;
    auto* v = new std::vector<int>(10);
    void* p = std::realloc(std::calloc(4, 8), 64);
    std::free(p);
    section.enter();
    section.exit();
    trapArmed = false;
    std::thread(
        [&]
        {
            delete new int(3);
            std::free(std::malloc(5));
            const juce::ScopedLock l(section);
        })
        .join();
    delete v;
    EXPECT_EQ(allocations.exchange(0), 4);
    EXPECT_EQ(frees.exchange(0), 1);
    EXPECT_EQ(locks.exchange(0), 1);
}

TEST_F(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    QorProcessor p;
    for (const char* id : {"iContact", "iBuzz", "iMount", "iGlide", "iCouple", "iSymp", "iSlice", "vary"})
        p.setParameterById(id, 0.6);
    p.setParameterById("body", 4);
    p.setParameterById("mic2m", 0.5);
    p.setParameterById("micAud", 0.5);
    p.setParameterById("micAmb", 0.5);
    p.prepareToPlay(48000.0, 256);

    // Let the worker build the table and the hall and hand them over.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer none;
    for (int i = 0; i < 200 && !QorProcessorTestAccess::hallActive(p); ++i)
    {
        juce::Thread::sleep(10);
        p.processBlock(buffer, none);
    }
    ASSERT_TRUE(QorProcessorTestAccess::hallActive(p));

    // MIDI for every block is made before the trap is armed.
    juce::Random random(7);
    std::vector<juce::MidiBuffer> blocks(600);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& m = blocks[b];
        const int note = 36 + random.nextInt(60);
        m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) (1 + random.nextInt(127))), random.nextInt(256));
        if (b % 3 == 0)
            m.addEvent(juce::MidiMessage::noteOff(1, note), random.nextInt(256));
        m.addEvent(juce::MidiMessage::pitchWheel(1, random.nextInt(16384)), random.nextInt(256));
        m.addEvent(juce::MidiMessage::controllerEvent(1, 1, random.nextInt(128)), random.nextInt(256));
        if (b % 50 == 0)
            m.addEvent(juce::MidiMessage::controllerEvent(1, 64, b % 100 == 0 ? 127 : 0), 10);
        if (b % 200 == 100)
            m.addEvent(juce::MidiMessage::programChange(1, random.nextInt(30)), 20);
    }
    for (int i = 0; i < 4; ++i)
        p.pushUiEvent(60 + i, 0.7f);

    int voicesSeen = 0;
    for (int round = 0; round < 5; ++round)
        for (auto& m : blocks)
        {
            trapArmed = true;
            p.processBlock(buffer, m);
            trapArmed = false;
            voicesSeen = std::max(voicesSeen, (int) p.vizSnapshot.read()[1]);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
        }

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(frees.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_EQ(voicesSeen, 16);
}
