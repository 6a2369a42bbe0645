// The real-time trap's counting.
//
// Without a sanitizer, this file defines the program's malloc, calloc,
// realloc, free, aligned_alloc, posix_memalign and memalign, and every form
// of operator new and delete (plain, array, aligned, sized, nothrow). Each
// counts for an armed thread and forwards to the C library's own allocator
// (__libc_malloc and its siblings), which the C library itself also reaches
// through these definitions, so all memory comes from one heap.
//
// AddressSanitizer and ThreadSanitizer own the allocator and must keep their
// own malloc and operator new, so under them the trap counts through the
// sanitizer's allocation hooks, which every one of those entry points runs.
//
// pthread_mutex_lock, pthread_mutex_timedlock and sem_post are defined here in both
// cases and forward to the next definition (the C library's, or a
// sanitizer's interceptor).

#include "RealtimeTrap.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_TRAP_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOR_TRAP_SANITIZER_HOOKS 1
#endif
#endif

namespace
{
// Per thread: how many traps are armed and what was counted while any was.
// Plain data with initial-exec storage, so reading it never allocates.
struct ThreadCounts
{
    int armed;
    qor::test::TrapCounts counts;
};
__attribute__((tls_model("initial-exec"))) thread_local ThreadCounts threadCounts{};

inline void countAllocation()
{
    if (threadCounts.armed > 0)
        ++threadCounts.counts.allocations;
}

inline void countRelease(const volatile void* p)
{
    if (threadCounts.armed > 0 && p != nullptr)
        ++threadCounts.counts.releases;
}

inline void countLock()
{
    if (threadCounts.armed > 0)
        ++threadCounts.counts.locks;
}

inline void countWake()
{
    if (threadCounts.armed > 0)
        ++threadCounts.counts.wakes;
}

#ifdef QOR_TRAP_SANITIZER_HOOKS
void mallocHook(const volatile void*, std::size_t)
{
    countAllocation();
}

void freeHook(const volatile void* p)
{
    countRelease(p);
}
#endif
} // namespace

#ifdef QOR_TRAP_SANITIZER_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
#else
extern "C"
{
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* p, std::size_t size);
    void __libc_free(void* p);
    void* __libc_memalign(std::size_t alignment, std::size_t size);

    void* malloc(std::size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_realloc(p, size);
    }

    void free(void* p) noexcept
    {
        countRelease(p);
        __libc_free(p);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }

    void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

namespace
{
void* allocate(std::size_t size, std::size_t alignment)
{
    countAllocation();
    size = size == 0 ? 1 : size;
    for (;;)
    {
        if (void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size)
                                                            : __libc_malloc(size))
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocate(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void release(void* p) noexcept
{
    countRelease(p);
    __libc_free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
#endif

namespace
{
template <typename Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) noexcept
{
    static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    countLock();
    return real(m);
}

extern "C" int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* until) noexcept
{
    static const auto real =
        next<int (*)(pthread_mutex_t*, const struct timespec*)>("pthread_mutex_timedlock");
    countLock();
    return real(m, until);
}

extern "C" int sem_post(sem_t* s) noexcept
{
    static const auto real = next<int (*)(sem_t*)>("sem_post");
    countWake();
    return real(s);
}

namespace qor::test
{

RealtimeTrap::RealtimeTrap()
{
#ifdef QOR_TRAP_SANITIZER_HOOKS
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;
    (void)hooked;
#endif
}

RealtimeTrap::~RealtimeTrap()
{
    if (armed)
        disarm();
}

void RealtimeTrap::arm()
{
    if (armed)
        return;
    start = threadCounts.counts;
    armed = true;
    ++threadCounts.armed;
}

void RealtimeTrap::disarm()
{
    if (!armed)
        return;
    --threadCounts.armed;
    armed = false;
    counted.allocations += threadCounts.counts.allocations - start.allocations;
    counted.releases += threadCounts.counts.releases - start.releases;
    counted.locks += threadCounts.counts.locks - start.locks;
    counted.wakes += threadCounts.counts.wakes - start.wakes;
}

TrapCounts RealtimeTrap::counts() const
{
    TrapCounts c = counted;
    if (armed)
    {
        c.allocations += threadCounts.counts.allocations - start.allocations;
        c.releases += threadCounts.counts.releases - start.releases;
        c.locks += threadCounts.counts.locks - start.locks;
        c.wakes += threadCounts.counts.wakes - start.wakes;
    }
    return c;
}

} // namespace qor::test
