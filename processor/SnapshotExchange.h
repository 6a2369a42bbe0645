#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qor
{

// Passes whole snapshots from one writer thread to one reader thread through
// three buffers and one atomic word (index of the newest finished buffer plus a
// fresh flag). Neither side waits, nothing is allocated, and the reader always
// sees a complete snapshot of one publication.
template <typename T, size_t N>
class SnapshotExchange
{
public:
    using Snapshot = std::array<T, N>;

    // Writer: the buffer to fill next.
    Snapshot& writeBuffer() { return buffers[(size_t) writerIndex]; }

    // Writer: hand the filled buffer over and take the one the exchange held.
    void publish()
    {
        const uint32_t old = word.exchange((uint32_t) writerIndex | freshBit, std::memory_order_acq_rel);
        writerIndex = (int) (old & indexMask);
    }

    // Reader: the newest complete snapshot (zeros before the first publication).
    const Snapshot& read()
    {
        if ((word.load(std::memory_order_acquire) & freshBit) != 0)
        {
            const uint32_t old = word.exchange((uint32_t) readerIndex, std::memory_order_acq_rel);
            readerIndex = (int) (old & indexMask);
        }
        return buffers[(size_t) readerIndex];
    }

private:
    static constexpr uint32_t freshBit = 4;
    static constexpr uint32_t indexMask = 3;

    std::array<Snapshot, 3> buffers {};
    std::atomic<uint32_t> word {1}; // buffer 1 held by the exchange, not fresh
    int writerIndex = 0;
    int readerIndex = 2;
};

} // namespace qor
