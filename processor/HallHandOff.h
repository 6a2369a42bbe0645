#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace qor
{

// Hands finished room responses from the worker to the audio thread through a
// single lock-free slot, so that the convolution's load runs on the audio thread
// (its load and process must not race) without allocating or freeing there: the
// audio thread moves the samples out of the holder and parks the empty holder in
// a second slot, which the worker empties.
class HallHandOff
{
public:
    struct Response
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    ~HallHandOff()
    {
        delete pending.exchange(nullptr);
        delete spent.exchange(nullptr);
    }

    // Worker: offer a new response; an older one not yet taken is replaced.
    void post(std::unique_ptr<Response> response)
    {
        collect();
        delete pending.exchange(response.release());
    }

    // Worker: free the holders the audio thread has finished with.
    void collect() { delete spent.exchange(nullptr); }

    // Audio thread: when a response waits (and the previous holder has been
    // collected), pass it to `load` and park its holder for the worker.
    template <typename Load>
    bool take(Load&& load)
    {
        if (spent.load() != nullptr || pending.load() == nullptr)
            return false;
        Response* r = pending.exchange(nullptr);
        if (r == nullptr)
            return false;
        load(r->buffer, r->sampleRate);
        spent.store(r);
        return true;
    }

private:
    std::atomic<Response*> pending {nullptr};
    std::atomic<Response*> spent {nullptr};
};

} // namespace qor
