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
// FIFO of one period lets callers pass any number of samples. Partitions of the period's
// size are computed inside process(); longer ones run on background threads that
// process() wakes with a semaphore post, which adds latency. In real time it never waits
// for them: a partition that is late (counted) leaves its previous output in place.
// Offline (faster than real time) it waits for each partition's result before it uses it.
//
// The output lags the input by getLatency() samples: the period when the smallest
// partition equals it (that partition then runs in process()), else twice the smallest
// partition (one period in the FIFO, 2 * smallest - period inside the library).
class ConvolverStage
{
public:
    // Configures for segment (left, right, each `length` samples), plans the FFTs and
    // starts the threads: allocates, not for the audio thread. period, smallestPartition
    // and largestPartition are powers of two, period <= smallestPartition <= 16 * period,
    // 64 <= smallestPartition <= largestPartition <= 8192. nullptr when the library refuses
    // the configuration or its threads do not start.
    static std::unique_ptr<ConvolverStage> create(const float* left, const float* right, uint32_t length,
                                                  uint32_t period, uint32_t smallestPartition,
                                                  uint32_t largestPartition, ConvolverScheduling scheduling);

    static uint32_t latency(uint32_t period, uint32_t smallestPartition)
    {
        return smallestPartition == period ? period : 2 * smallestPartition;
    }

    // Stops the threads and waits until they have left, then frees. Not on the audio thread.
    ~ConvolverStage();

    // Audio thread: takes n input samples per channel and adds n output samples into
    // outLeft and outRight. The inputs and outputs must not overlap. offline: wait for
    // the background partitions (a render faster than real time).
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                 bool offline);

    // Whole periods, for a caller that never uses process(): write getPeriod() samples per
    // channel at periodInput(), call processPeriod(), then read the period's result at
    // periodOutput() (valid until the next call). The result lags the input as process()'s
    // output does, less the one period that process() holds in its FIFO. wait: for the
    // background partitions (which then are never late).
    float* periodInput(uint32_t channel);
    const float* periodOutput(uint32_t channel) const;
    void processPeriod(bool wait);

    uint32_t getPeriod() const { return period; }
    uint32_t getLatency() const { return latency(period, smallestPartition); }
    // Periods in which a background partition had not finished in time.
    uint32_t getLateCycles() const { return lateCycles.load(std::memory_order_relaxed); }

private:
    ConvolverStage(std::unique_ptr<Convproc> convolver, uint32_t period, uint32_t smallestPartition);

    std::unique_ptr<Convproc> convolver;
    const uint32_t period, smallestPartition;
    uint32_t position = 0; // samples of the current period taken so far
    std::atomic<uint32_t> lateCycles{0};
};

} // namespace qor
