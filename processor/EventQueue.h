#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qor
{

// A single-writer single-reader lock-free queue of fixed records over
// juce::AbstractFifo. A queue of capacity N holds at most N - 1 records; a push
// that finds it full drops the new record and keeps the waiting ones.
template <typename Record, int Capacity>
class EventQueue
{
public:
    // Writer side. Returns false when the record was dropped.
    bool push(const Record& record)
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            return false;
        scope.forEach([&](int index) { records[(size_t) index] = record; });
        return true;
    }

    // Reader side: hands every record ready when the drain starts to `handler`
    // in queue order, then releases them all at once. Records written meanwhile
    // wait for the next drain.
    template <typename Handler>
    int drain(Handler&& handler)
    {
        const auto scope = fifo.read(fifo.getNumReady());
        scope.forEach([&](int index) { handler(records[(size_t) index]); });
        return scope.blockSize1 + scope.blockSize2;
    }

    int getNumReady() const { return fifo.getNumReady(); }
    static constexpr int capacity = Capacity;

private:
    juce::AbstractFifo fifo {Capacity};
    std::array<Record, (size_t) Capacity> records {};
};

} // namespace qor
