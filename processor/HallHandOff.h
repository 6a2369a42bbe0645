#pragma once

#include "HallConvolver.h"

#include <array>
#include <atomic>
#include <memory>

namespace qor
{

// Hands ready convolvers from the worker to the audio thread through one lock-free slot,
// and the ones the audio thread has finished with back through a few more, so that the
// audio thread never builds, stops or frees one (which allocates, frees and waits for
// threads). Only the worker fills `pending` and empties `spent`; only the audio side
// (the audio thread, or prepareToPlay while no block runs) empties `pending` and fills
// `spent`.
class HallHandOff
{
public:
    static constexpr int spentSlots = 4;

    ~HallHandOff() { clear(); }

    // Worker: offer a convolver; one offered earlier and not yet taken is freed.
    void post(std::unique_ptr<HallConvolver> convolver)
    {
        collect();
        delete pending.exchange(convolver.release());
    }

    // Worker: stop and free the convolvers the audio side has retired.
    void collect()
    {
        for (auto& s : spent)
            delete s.exchange(nullptr);
    }

    // Destroying thread, when neither side runs any more: frees every convolver held.
    void clear()
    {
        delete pending.exchange(nullptr);
        collect();
    }

    // Audio side: the offered convolver, or nullptr. The caller owns it until it retires it.
    HallConvolver* take() { return pending.load() != nullptr ? pending.exchange(nullptr) : nullptr; }

    bool hasPending() const { return pending.load() != nullptr; }

    // Audio side: how many convolvers could be retired now.
    int freeSpentSlots() const
    {
        int free = 0;
        for (const auto& s : spent)
            free += s.load() == nullptr ? 1 : 0;
        return free;
    }

    // Audio side: give a convolver back for the worker to free; false when every slot is
    // taken (the caller keeps it).
    bool retire(HallConvolver* convolver)
    {
        for (auto& s : spent)
            if (s.load() == nullptr)
            {
                s.store(convolver);
                return true;
            }
        return false;
    }

private:
    std::atomic<HallConvolver*> pending{nullptr};
    std::array<std::atomic<HallConvolver*>, spentSlots> spent{};
};

} // namespace qor
