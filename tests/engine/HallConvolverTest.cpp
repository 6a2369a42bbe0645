// The hall convolver against a plain time-domain sum, for responses that use each of
// its segments and for block sequences that fall across its periods; its background
// threads carry their name and are gone once it is freed.

#include "HallConvolver.h"
#include "../ThreadNames.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <random>
#include <vector>

using namespace qor;
using qor::test::threadsNamed;

namespace
{

struct Stereo
{
    std::vector<float> left, right;
};

// A response with `silence` leading zeros, then decaying noise with an energy of about
// 1 per channel (as the room responses have), plus taps added on both channels.
Stereo makeResponse(size_t length, size_t silence, const std::vector<std::pair<size_t, float>>& taps,
                    unsigned seed)
{
    Stereo r{std::vector<float>(length, 0.0f), std::vector<float>(length, 0.0f)};
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const double decay = 6.9 / (double)std::max<size_t>(1, length - std::min(silence, length));
    const float scale = (float)std::sqrt(2.0 * decay);
    for (size_t i = silence; i < length; ++i)
    {
        const float envelope = scale * (float)std::exp(-decay * (double)(i - silence));
        r.left[i] = envelope * noise(random);
        r.right[i] = envelope * noise(random);
    }
    for (const auto& [at, value] : taps)
        if (at < length)
        {
            r.left[at] += value;
            r.right[at] -= value;
        }
    return r;
}

// Silence with three bursts of noise (full scale 0.5), so that the direct sum stays cheap.
Stereo makeInput(size_t length, unsigned seed)
{
    Stereo x{std::vector<float>(length, 0.0f), std::vector<float>(length, 0.0f)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (size_t start : {(size_t)0, length / 3 + 17, length / 2 + 1001})
        for (size_t i = start; i < start + 48 && i < length; ++i)
        {
            x.left[i] = noise(random);
            x.right[i] = noise(random);
        }
    return x;
}

std::vector<double> directSum(const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j)
        if (x[j] != 0.0f)
            for (size_t k = 0; k < h.size() && j + k < y.size(); ++k)
                y[j + k] += (double)x[j] * h[k];
    return y;
}

double largestDifference(const std::vector<float>& y, const std::vector<double>& reference)
{
    double worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        worst = std::max(worst, std::abs((double)y[i] - reference[i]));
    return worst;
}

} // namespace

TEST(HallConvolver, EqualsTheDirectSumSampleAligned)
{
    struct Case
    {
        const char* what;
        size_t length, silence;
        std::vector<std::pair<size_t, float>> taps;
        int maxBlock;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {"taps inside the head",
         3000,
         0,
         {{0, 0.5f}, {5, -0.25f}, {63, 0.125f}, {64, 0.3f}},
         512,
         {1, 7, 64, 333, 512, 0, 100}},
        {"2 m at 48 kHz, threaded partitions", 30000, 279, {{279, 0.6f}}, 512, {64, 1, 63, 0, 512, 200}},
        {"2 m at 44.1 kHz, blocks of 1024", 20000, 257, {{257, 0.6f}}, 1024, {1024, 512, 1, 1023}},
        {"blocks of 4096", 40000, 558, {}, 4096, {4096, 1, 4095, 0, 2048, 7}},
        {"shorter than one period", 100, 10, {{10, 1.0f}}, 512, {3, 512, 17}},
        {"silent beyond the largest period", 20000, 9000, {}, 512, {256, 100, 512}},
    };
    for (const auto& c : cases)
    {
        const auto h = makeResponse(c.length, c.silence, c.taps, 5);
        auto convolver =
            HallConvolver::create(h.left.data(), h.right.data(), c.length, 48000.0, c.maxBlock, {});
        ASSERT_NE(convolver, nullptr) << c.what;
        EXPECT_EQ(convolver->getLength(), c.length);

        const size_t total = c.length + 3 * (size_t)c.maxBlock + 100;
        const auto x = makeInput(total, 9);
        Stereo y{std::vector<float>(total), std::vector<float>(total)};
        size_t done = 0;
        for (size_t b = 0; done < total; ++b)
        {
            const int n = (int)std::min((size_t)c.blocks[b % c.blocks.size()], total - done);
            convolver->process(x.left.data() + done, x.right.data() + done, y.left.data() + done,
                               y.right.data() + done, n, true);
            done += (size_t)n;
        }

        EXPECT_LT(largestDifference(y.left, directSum(h.left, x.left)), 1e-5) << c.what;
        EXPECT_LT(largestDifference(y.right, directSum(h.right, x.right)), 1e-5) << c.what;
        EXPECT_EQ(convolver->getLateCycles(), 0u) << c.what;
    }
}

TEST(HallConvolver, OutputIsRightAgainOnceALaggingRelayCatchesUp)
{
    // Real-time calls as fast as they come leave the late segment's relay thread (woken by
    // its own timer) behind; offline calls after them make the audio thread catch up. Input
    // the relay's ring still held is not lost: the output is the direct sum at once. Input
    // it lost stops mattering one response length later.
    struct Case
    {
        const char* what;
        size_t realtimeSamples;
        bool inputMayBeLost;
    };
    const Case cases[] = {{"within the ring", 8000, false}, {"beyond the ring", 200000, true}};
    constexpr size_t length = 30000;
    constexpr int maxBlock = 512;
    const auto h = makeResponse(length, 279, {}, 6);
    for (const auto& c : cases)
    {
        auto convolver = HallConvolver::create(h.left.data(), h.right.data(), length, 48000.0, maxBlock, {});
        ASSERT_NE(convolver, nullptr) << c.what;
        ASSERT_GT(length, convolver->getLateStart()) << c.what;

        const size_t rightFrom = c.realtimeSamples + (c.inputMayBeLost ? length : 0);
        const size_t total = rightFrom + 3 * length / 2;
        // Bursts all the way through, so that lost input would show.
        Stereo x{std::vector<float>(total, 0.0f), std::vector<float>(total, 0.0f)};
        std::mt19937 random(11);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (size_t start = 0; start < total; start += 1499)
            for (size_t i = start; i < start + 16 && i < total; ++i)
            {
                x.left[i] = noise(random);
                x.right[i] = noise(random);
            }

        Stereo y{std::vector<float>(total), std::vector<float>(total)};
        for (size_t done = 0; done < total;)
        {
            const bool offline = done >= c.realtimeSamples;
            const int n = (int)std::min<size_t>(offline ? maxBlock : 64, total - done);
            convolver->process(x.left.data() + done, x.right.data() + done, y.left.data() + done,
                               y.right.data() + done, n, offline);
            done += (size_t)n;
        }

        const auto expectedLeft = directSum(h.left, x.left), expectedRight = directSum(h.right, x.right);
        double worst = 0.0;
        for (size_t t = rightFrom; t < total; ++t)
            worst = std::max({worst, std::abs((double)y.left[t] - expectedLeft[t]),
                              std::abs((double)y.right[t] - expectedRight[t])});
        EXPECT_LT(worst, 1e-5) << c.what;
    }
}

TEST(HallConvolver, SegmentsFollowTheSilenceAndTheLargestBlock)
{
    struct Case
    {
        size_t silence;
        int maxBlock;
        uint32_t early, latePartition;
    };
    const Case cases[] = {
        {279, 512, 256, 512},   {257, 1024, 256, 1024}, {558, 512, 512, 1024},
        {128, 4096, 128, 4096}, {0, 100, 64, 128},      {100000, 20000, 4096, 8192},
    };
    for (const auto& c : cases)
    {
        const auto h = makeResponse(c.silence + 10, c.silence, {}, 1);
        auto convolver =
            HallConvolver::create(h.left.data(), h.right.data(), h.left.size(), 48000.0, c.maxBlock, {});
        ASSERT_NE(convolver, nullptr);
        EXPECT_EQ(convolver->getEarlyPeriod(), c.early) << c.silence << " " << c.maxBlock;
        EXPECT_EQ(convolver->getLatePartition(), c.latePartition) << c.silence << " " << c.maxBlock;
    }
}

TEST(HallConvolver, BackgroundThreadsAreNamedAndLeaveWithIt)
{
    char callerName[16] = {};
    pthread_getname_np(pthread_self(), callerName, sizeof callerName);
    // Threads of convolvers freed by earlier tests may still be leaving.
    const int before = qor::test::threadsNamedOnceSettled(convolverThreadName, 0);

    const auto h = makeResponse(100000, 300, {}, 2);
    auto convolver = HallConvolver::create(h.left.data(), h.right.data(), h.left.size(), 48000.0, 512, {});
    ASSERT_NE(convolver, nullptr);
    // One thread for each size of the late partitions.
    EXPECT_GT(threadsNamed(convolverThreadName), before);
    char nameAfter[16] = {};
    pthread_getname_np(pthread_self(), nameAfter, sizeof nameAfter);
    EXPECT_STREQ(nameAfter, callerName);

    convolver.reset();
    EXPECT_EQ(qor::test::threadsNamedOnceSettled(convolverThreadName, before), before);
}

TEST(HallConvolver, BackgroundThreadsNeverAboveTheAudioThread)
{
    // Not a real-time audio thread, or one at the lowest priority: normal scheduling.
    EXPECT_EQ(chooseConvolverScheduling(0).policy, SCHED_OTHER);
    EXPECT_EQ(chooseConvolverScheduling(1).policy, SCHED_OTHER);
    // A real-time one: one step below it, where this process may create such threads.
    const auto s = chooseConvolverScheduling(60);
    if (s.policy == SCHED_FIFO)
        EXPECT_EQ(s.priority, 59);
    else
        EXPECT_EQ(s.policy, SCHED_OTHER);
}
