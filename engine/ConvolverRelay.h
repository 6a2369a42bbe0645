#pragma once

#include "ConvolverStage.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace qor
{

// Runs a stage whose partitions all run on background threads (the late part of a response)
// without the audio thread ever waking a thread: waking one on another processor can stall
// the caller for milliseconds on some machines. The audio thread writes its input into a
// ring and publishes how far it has written; a relay thread, woken by its own timer twice
// per period, feeds every complete period to the stage (the stage's process() wakes
// the stage's threads) and writes the period's result into a second ring, from which the
// audio thread reads it `delay` samples later than the stage alone would deliver it. The
// delay covers the longest host block and the relay's lateness; the caller moves the
// segment by getLatency() to keep the output aligned.
//
// A result that is not ready when the audio thread reaches it plays as silence and is
// counted late. The relay still computes every period in order, waiting for the stage's
// threads, so the stage stays whole and the output is right again once the relay has
// caught up. Input the relay has not taken before the ring comes round again is lost: the
// stage gets silence in its place.
class ConvolverRelay
{
public:
    // Takes a started stage; delay (samples) covers the largest block; sampleRate sets the
    // relay's timer; maxBlockSize sizes the rings. Starts the relay thread (named
    // convolverThreadName) with `scheduling`: allocates, not for the audio thread. nullptr
    // when the thread does not start.
    static std::unique_ptr<ConvolverRelay> create(std::unique_ptr<ConvolverStage> stage, uint32_t delay,
                                                  double sampleRate, int maxBlockSize,
                                                  ConvolverScheduling scheduling);

    // Stops the relay thread and waits until it has left, then stops and frees the stage.
    // Not on the audio thread.
    ~ConvolverRelay();

    // Audio thread: takes n input samples per channel and adds n output samples into outLeft
    // and outRight (which must not overlap the inputs). In real time it only writes and reads
    // the rings; offline (faster than real time) it does the relay's work itself, waiting for
    // the stage's threads, so every result is ready.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                 bool offline);

    // The stage's latency plus the delay.
    uint32_t getLatency() const { return stage->getLatency() + delay; }
    // Periods whose result was not ready when the audio thread needed it.
    uint32_t getLateCycles() const { return lateCycles.load(std::memory_order_relaxed); }

private:
    ConvolverRelay(std::unique_ptr<ConvolverStage> stage, uint32_t delay, double sampleRate,
                   int maxBlockSize);
    static void* run(void* relay);
    // Feeds the stage every complete period the audio thread has published. Only the holder
    // of `busy` calls it.
    void catchUp();
    void processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                      bool offline);
    void addResults(uint64_t start, float* outLeft, float* outRight, int n);

    std::unique_ptr<ConvolverStage> stage;
    const uint32_t period, delay;
    const uint64_t ringPeriods; // a power of two
    const uint64_t ringMask;    // ringPeriods * period - 1
    const int maxBlockSize;
    const long intervalNanoseconds;
    std::unique_ptr<std::atomic<float>[]> input[2], results[2]; // ringPeriods * period each

    // Audio thread.
    uint64_t position = 0; // samples taken so far
    uint64_t lastLate = ~(uint64_t)0;

    // Audio thread to relay: samples about to be written (`claimed`, published before the
    // writes) and written (after them), so that the relay can tell a period it copied while
    // the audio thread overwrote it.
    std::atomic<uint64_t> claimed{0}, written{0};
    // Relay to audio thread: periods whose result is in `results`.
    std::atomic<uint64_t> produced{0};
    // Held by whoever feeds the stage: the relay thread, or the audio thread offline.
    std::atomic<bool> busy{false};
    uint64_t taken = 0; // periods fed to the stage; only under `busy`
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> lateCycles{0};
    pthread_t thread{};
    bool threadStarted = false;
};

} // namespace qor
