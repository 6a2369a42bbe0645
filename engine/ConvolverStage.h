#pragma once

#include "ConvolverThreads.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Convproc;

namespace qor
{

// One zita-convolver instance that convolves a stereo signal with a stereo segment of a
// response (left with left, right with right). zita-convolver works in a fixed period; a
// FIFO of one period lets callers pass any number of samples, so the stage's output lags
// its input by exactly `period` samples. The smallest partition equals the period and is
// computed in process(); longer partitions, up to largestPartition, run on background
// threads that process() wakes with a semaphore post. In real time it never waits for
// them: a partition that is late (counted) leaves its previous output in place. Offline
// (faster than real time) it waits for each partition's result before it uses it.
class ConvolverStage
{
public:
    // Configures for segment (left, right, each `length` samples), plans the FFTs and
    // starts the threads: allocates, not for the audio thread. period and
    // largestPartition are powers of two, 64 <= period <= largestPartition <= 8192.
    // nullptr when the library refuses the configuration or its threads do not start.
    static std::unique_ptr<ConvolverStage> create(const float* left, const float* right, uint32_t length,
                                                  uint32_t period, uint32_t largestPartition,
                                                  ConvolverScheduling scheduling);

    // Stops the threads and waits until they have left, then frees. Not on the audio thread.
    ~ConvolverStage();

    // Audio thread: takes n input samples per channel and adds n output samples into
    // outLeft and outRight. The inputs and outputs must not overlap. offline: wait for
    // the background partitions (a render faster than real time).
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                 bool offline);

    uint32_t getPeriod() const { return period; }
    // Periods in which a background partition had not finished in time.
    uint32_t getLateCycles() const { return lateCycles.load(std::memory_order_relaxed); }

private:
    ConvolverStage(std::unique_ptr<Convproc> convolver, uint32_t period);

    std::unique_ptr<Convproc> convolver;
    const uint32_t period;
    uint32_t position = 0; // samples of the current period taken so far
    std::atomic<uint32_t> lateCycles{0};
};

} // namespace qor
