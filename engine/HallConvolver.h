#pragma once

#include "ConvolverRelay.h"
#include "ConvolverStage.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace qor
{

// The hall's stereo convolution with one fixed response, for host blocks of any size up
// to a maximum, with no latency. The response is cut in three segments:
// - head: samples 0 .. p - 1, convolved directly, sample by sample, only where it is not
//   zero (the room responses are silent there: their direct sound arrives after
//   2 m / 343 m/s, 46 samples even at 8 kHz, so this is usually skipped);
// - early: samples p .. L - 1 in a stage of period p whose partitions all have that size
//   and are computed inside process(), one period at a time; the segment's offset
//   cancels its latency of one period;
// - late: samples L .. end in a stage of period m / 2 whose partitions (m samples and
//   longer) all run on background threads, driven by a relay thread (ConvolverRelay), so
//   that the audio thread never wakes a thread; L = 2m (the stage's latency) + d, where
//   the relay's delay d = m + m / 2 covers the largest block (m) and leaves the relay half
//   a period of the stage (m / 2) to deliver each result.
// p is the largest power of two (64 .. 4096) not beyond the response's leading silence,
// m the smallest power of two (2p .. 8192) not below the largest block. Built on the
// worker (it allocates, plans FFTs and starts threads), run on the audio thread, freed on
// the worker.
class HallConvolver
{
public:
    // nullptr when the convolution cannot be set up (memory, threads).
    static std::unique_ptr<HallConvolver> create(const float* left, const float* right, size_t length,
                                                 double sampleRate, int maxBlockSize,
                                                 ConvolverScheduling scheduling);

    // Audio thread: convolves n samples per channel (any n >= 0) and writes the result
    // to outLeft and outRight (which must not overlap the inputs). Allocates nothing; in
    // real time it never waits, offline (a render faster than real time) it waits for the
    // background threads' results.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                 bool offline = false);

    size_t getLength() const { return length; }
    double getSampleRate() const { return sampleRate; }
    int getMaxBlockSize() const { return maxBlockSize; }
    ConvolverScheduling getScheduling() const { return scheduling; }
    // Whether process() has been given sound since construction. Until then the output is
    // silence and nothing inside moves (not even the partitions' phase), so the convolver
    // is as built: resetting it or switching away from it changes nothing, and silence a
    // host plays before a render leaves no trace in it.
    bool hasHeardSound() const { return heardSound; }
    // Periods of the late stage whose result was not ready in time.
    uint32_t getLateCycles() const { return late != nullptr ? late->getLateCycles() : 0; }
    uint32_t getEarlyPeriod() const { return earlyPeriod; }
    uint32_t getLatePartition() const { return latePartition; }
    // Where the late segment begins (samples).
    size_t getLateStart() const { return lateStart; }

private:
    HallConvolver() = default;
    void processHead(const float* in, float* out, int channel, int n);

    struct HeadTap
    {
        uint32_t delay;
        float value;
    };

    size_t length = 0;
    double sampleRate = 0.0;
    int maxBlockSize = 0;
    ConvolverScheduling scheduling;
    uint32_t earlyPeriod = 0;   // p, also the head's length
    uint32_t latePartition = 0; // m
    size_t lateStart = 0;       // L
    std::vector<HeadTap> headTaps[2];
    std::vector<float> headHistory[2]; // the last earlyPeriod inputs, a ring
    uint32_t headPosition = 0;
    std::unique_ptr<ConvolverStage> early;
    std::unique_ptr<ConvolverRelay> late;
    bool heardSound = false;
};

} // namespace qor
