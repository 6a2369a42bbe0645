// The render allocates nothing: global operator new is replaced in this
// program by a counting version that only counts while the trap is armed.
// (A replacement operator new also takes precedence under AddressSanitizer.)
#include "DisplaySnapshot.h"
#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
bool trapArmed = false;
int allocations = 0;

void* counted(std::size_t size, std::size_t align)
{
    if (trapArmed)
        ++allocations;
    size = size == 0 ? 1 : size;
    void* p = align > alignof(std::max_align_t)
                  ? std::aligned_alloc(align, (size + align - 1) / align * align)
                  : std::malloc(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size)
{
    return counted(size, 0);
}
void* operator new[](std::size_t size)
{
    return counted(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return counted(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return counted(size, static_cast<std::size_t>(a));
}
// The nothrow forms too, so that memory from them (std::stable_sort's buffer)
// is not released by the sanitizer's delete into this program's free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return counted(size, 0);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return ::operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

using namespace qor;
using namespace qor::test;

TEST(EngineAllocation, TrapCountsAllocations)
{
    trapArmed = true;
    int* volatile p = new int(3); // volatile: the pair must not be elided
    trapArmed = false;
    delete p;
    EXPECT_EQ(allocations, 1);
    allocations = 0;
}

TEST(EngineAllocation, NotesRenderAndSnapshotAllocateNothing)
{
    auto e = makeEngine(spreadTable(M));
    for (int i = 4; i <= 11; ++i)
        e->p[i] = 0.8; // every incidental on
    e->p[15] = 0.5;
    ModeTable next = spreadTable(100);
    float viz[VIZ_SIZE];
    Render r;

    allocations = 0;
    trapArmed = true;
    for (int round = 0; round < 40; ++round)
    {
        e->p[2] = round % 3;
        e->p[12] = (round / 10) % 3;
        e->noteOn(40 + round, 0.9);
        e->bend(0.1 * round);
        if (round == 20)
            e->setTable(next);
        e->sustain(round % 7 == 0);
        r.run(*e, 200, 77);
        e->noteOff(40 + round - 2, 0.3);
        e->handlePageEvent(0, 30 + round, 0.5f);
        fillDisplaySnapshot(*e, 0.1f, viz);
    }
    e->panic();
    r.run(*e, 128);
    trapArmed = false;
    EXPECT_EQ(allocations, 0);
}
