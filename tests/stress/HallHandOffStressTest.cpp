#include "HallHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The worker offers convolvers one after another and frees the spent ones while
// the audio thread takes them, runs each for a block and retires the one it
// replaces, under the same rule as the hall (take only while two return slots
// are free). The audio thread gets the offers in order, never one twice, and
// ends with the last; every convolver is freed once, on the worker or by the
// hand-off's owner (the sanitizers check the frees and the order).
TEST(HallHandOff, ConvolversCrossBetweenWorkerAndAudioThreadWholeAndInOrder)
{
    constexpr size_t offers = 200;
    constexpr int block = 64;
    qor::HallHandOff handOff;
    std::atomic<bool> audioDone{false}, createFailed{false};

    // A response of 64 + k samples with one tap at its end: its length names offer k.
    std::thread worker(
        [&]
        {
            for (size_t k = 1; k <= offers; ++k)
            {
                std::vector<float> h(64 + k, 0.0f);
                h.back() = 0.5f;
                auto convolver = qor::HallConvolver::create(h.data(), h.data(), h.size(), 48000.0, block, {});
                if (convolver == nullptr)
                    createFailed = true;
                handOff.post(std::move(convolver));
            }
            while (!audioDone.load())
            {
                handOff.collect();
                std::this_thread::yield();
            }
        });

    std::vector<float> in(block, 0.25f), left(block), right(block);
    qor::HallConvolver* current = nullptr;
    size_t lastLength = 0;
    int outOfOrder = 0, unretired = 0;
    while (lastLength != 64 + offers && !createFailed.load())
    {
        if (handOff.freeSpentSlots() >= 2)
            if (auto* next = handOff.take())
            {
                outOfOrder += next->getLength() <= lastLength ? 1 : 0;
                lastLength = next->getLength();
                if (current != nullptr && !handOff.retire(current))
                    ++unretired;
                current = next;
            }
        if (current != nullptr)
            current->process(in.data(), in.data(), left.data(), right.data(), block);
    }
    audioDone = true;
    worker.join();

    EXPECT_FALSE(createFailed.load());
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(unretired, 0);
    EXPECT_FALSE(handOff.hasPending());
    handOff.collect();
    EXPECT_TRUE(current == nullptr || handOff.retire(current)); // freed with the hand-off
}
