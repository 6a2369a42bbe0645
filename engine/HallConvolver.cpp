/*
 * Convolves stereo input with one fixed response at zero latency by splitting the response into a
 * head convolved directly, an early stage run inline at period p, and a late stage run on
 * background threads through a relay. create() picks p from the silence both channels share at the
 * start and m from the largest block, then places each segment so its offset covers its latency.
 * process() clears both outputs, then each segment that exists adds its share. The head keeps one
 * ring of past inputs per channel, both read at the shared headPosition.
 */
#include "HallConvolver.h"

#include <sched.h>

#include <algorithm>

namespace qor
{

namespace
{
// zita-convolver's smallest and largest partition (and so period).
constexpr uint32_t smallestPeriod = 64;
constexpr uint32_t largestPeriod = 8192;

// Smallest power of two not below x, capped at largestPeriod; x = 300 gives 512, and x = 0 or 1
// gives 1.
uint32_t powerOfTwoAtLeast(size_t x)
{
    uint32_t p = 1;
    while (p < x && p < largestPeriod)
        p *= 2;
    return p;
}

// Largest power of two not above x, capped at largestPeriod; x = 100 gives 64, and x = 0 gives 1,
// which create() then clamps.
uint32_t powerOfTwoAtMost(size_t x)
{
    uint32_t p = 1;
    while ((size_t)p * 2 <= x && p < largestPeriod)
        p *= 2;
    return p;
}

bool isSilent(const float* samples, int n)
{
    return std::all_of(samples, samples + n, [](float v) { return v == 0.0f; });
}

// Index of the first non-zero sample, or length when there is none.
size_t leadingSilence(const float* samples, size_t length)
{
    const auto* first = std::find_if(samples, samples + length, [](float v) { return v != 0.0f; });
    return (size_t)(first - samples);
}
} // namespace

std::unique_ptr<HallConvolver> HallConvolver::create(const float* left, const float* right, size_t length,
                                                     double sampleRate, int maxBlockSize,
                                                     ConvolverScheduling scheduling)
{
    std::unique_ptr<HallConvolver> c(new HallConvolver());
    c->length = length;
    c->sampleRate = sampleRate;
    c->maxBlockSize = maxBlockSize;
    c->scheduling = scheduling;

    // Example: silences of 200 and 150 give 150, then 128, which the clamp to 64..4096 keeps.
    const size_t silence = std::min(leadingSilence(left, length), leadingSilence(right, length));
    const uint32_t p = std::clamp(powerOfTwoAtMost(silence), smallestPeriod, largestPeriod / 2);
    // With p = 128 and maxBlockSize = 512, m = max(256, 512) = 512, so relayDelay = 768.
    const uint32_t m = std::max(2 * p, powerOfTwoAtLeast((size_t)std::max(1, maxBlockSize)));
    c->earlyPeriod = p;
    c->latePartition = m;
    const uint32_t relayDelay = m + m / 2;
    const size_t lateStart = ConvolverStage::latency(m / 2, m) + relayDelay;
    c->lateStart = lateStart;

    const float* response[2] = {left, right};
    // Only non-zero samples before p become taps; if there are none, headHistory stays empty and
    // process() skips the head.
    for (int ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < p && i < length; ++i)
            if (response[ch][i] != 0.0f)
                c->headTaps[ch].push_back({i, response[ch][i]});
    if (!c->headTaps[0].empty() || !c->headTaps[1].empty())
        for (auto& h : c->headHistory)
            h.assign(p, 0.0f);

    if (length > p)
    {
        const auto end = std::min(lateStart, length);
        // The early segment ends where the late one begins, or at the response's end.
        c->early = ConvolverStage::create(left + p, right + p, (uint32_t)(end - p), p, p, p, scheduling);
        if (c->early == nullptr)
            return nullptr;
    }
    if (length > lateStart)
    {
        // The relay at the given scheduling, the stage's threads (longer work) below it.
        ConvolverScheduling below = scheduling;
        // Only real-time policies step one priority lower, never below their minimum.
        if (below.policy != SCHED_OTHER)
            below.priority = std::max(sched_get_priority_min(below.policy), below.priority - 1);
        auto stage = ConvolverStage::create(left + lateStart, right + lateStart,
                                            (uint32_t)(length - lateStart), m / 2, m, largestPeriod, below);
        if (stage == nullptr)
            return nullptr;
        c->late = ConvolverRelay::create(std::move(stage), relayDelay, sampleRate, maxBlockSize, scheduling);
        if (c->late == nullptr)
            return nullptr;
    }
    return c;
}

void HallConvolver::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                            bool offline)
{
    if (n <= 0)
        return;
    std::fill(outLeft, outLeft + n, 0.0f);
    std::fill(outRight, outRight + n, 0.0f);
    // Until the first non-zero input, the call returns here, so no segment's state moves.
    if (!heardSound)
    {
        if (isSilent(inLeft, n) && isSilent(inRight, n))
            return;
        heardSound = true;
    }
    if (!headHistory[0].empty())
    {
        processHead(inLeft, outLeft, 0, n);
        processHead(inRight, outRight, 1, n);
        // Advanced once, after both channels, because each processHead call starts from the same
        // headPosition; masking works because p is a power of two.
        headPosition = (headPosition + (uint32_t)n) & (earlyPeriod - 1);
    }
    if (early != nullptr)
        early->process(inLeft, inRight, outLeft, outRight, n, offline);
    if (late != nullptr)
        late->process(inLeft, inRight, outLeft, outRight, n, offline);
}

void HallConvolver::processHead(const float* in, float* out, int channel, int n)
{
    auto& history = headHistory[channel];
    const uint32_t mask = earlyPeriod - 1;
    for (int i = 0; i < n; ++i)
    {
        const uint32_t now = (headPosition + (uint32_t)i) & mask;
        history[now] = in[i];
        float y = 0.0f;
        for (const auto& tap : headTaps[channel])
            y += tap.value * history[(now - tap.delay) & mask];
        out[i] += y;
    }
}

} // namespace qor
