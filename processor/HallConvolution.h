#pragma once

#include "HallHandOff.h"

#include <atomic>
#include <vector>

namespace qor
{

// The hall's convolution as the audio thread uses it: the convolver in use, a crossfade
// to a newly loaded one, and reset. Convolvers are built on the worker and arrive
// through HallHandOff; the audio thread only swaps pointers and hands the old ones back
// for the worker to stop and free.
//
// A zita-convolver cannot be cleared while its threads run, so a reset installs a fresh
// convolver: the one the worker offers (it always offers a new one before it turns the
// hall on), or, when none waits, the hall falls silent and the worker is asked for a
// fresh copy of the current response. A convolver that has only ever heard silence is
// already clear, and a new response replaces it without a crossfade.
//
// Retiring never fails on the audio thread: a convolver is taken only while at least
// two of the four return slots are free, and until the next take at most two are
// retired (the one replaced or faded out, and the taken one by a reset).
class HallConvolution
{
public:
    // The crossfade between two responses, in seconds, linear.
    static constexpr double crossfadeSeconds = 0.05;

    ~HallConvolution() { release(); }

    // Preparing thread, while no block runs: sizes the crossfade buffers for sub-blocks of
    // up to maxBlockSize samples and gives back the convolvers in use (they hold the past
    // session and may not fit).
    void prepare(double sampleRate, int maxBlockSize);
    // Preparing thread, after the rate and block size the worker builds for are stored:
    // asks the worker for a convolver.
    void requestConvolver() { reloadWanted = true; }

    // Worker: offer a convolver built for the prepared rate and block size.
    void load(std::unique_ptr<HallConvolver> convolver) { handOff.post(std::move(convolver)); }
    // Worker: stop and free the convolvers the audio thread has finished with.
    void collect() { handOff.collect(); }
    // Worker: whether a fresh convolver of the current response is wanted (once per request).
    bool takeReloadRequest() { return reloadWanted.exchange(false); }
    // Worker: the real-time priority of the thread that ran the first sub-block after the
    // last prepare; 0 when it is not a real-time thread or none has run yet.
    int getAudioThreadRealtimePriority() const { return audioRealtimePriority.load(); }

    // Audio thread: the next process() starts from a cleared convolution.
    void reset();
    // Audio thread: convolves n <= maxBlockSize samples per channel into the outputs
    // (silence until a convolver has arrived). The outputs must not overlap the inputs.
    // offline: the host renders faster than real time; wait for the background threads.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                 bool offline);
    // Audio thread: a sub-block without the hall. A crossfade ends at once (the states are
    // stale by the time the hall returns) and a waiting convolver is installed.
    void idle();
    // Audio thread: the length of the response in use, 0 before the first.
    size_t getCurrentIRSize() const { return current != nullptr ? current->getLength() : 0; }
    // The late periods of the convolver in use (benchmarks).
    uint32_t getLateCycles() const { return current != nullptr ? current->getLateCycles() : 0; }

    // Destroying thread, after the worker has stopped: stops and frees every convolver.
    void release();

private:
    void takeWaiting(bool crossfade);
    void retire(HallConvolver*& convolver);
    void noteAudioThread();

    HallHandOff handOff;

    // Audio side (the audio thread, and prepare while no block runs).
    HallConvolver* current = nullptr;
    HallConvolver* incoming = nullptr; // fading in while current fades out
    int fadePosition = 0, fadeLength = 1;
    std::vector<float> fadeLeft, fadeRight; // the outgoing convolver's output during a crossfade
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool audioThreadNoted = false;

    // Audio side to worker.
    std::atomic<bool> reloadWanted{false};
    std::atomic<int> audioRealtimePriority{0};
};

} // namespace qor
