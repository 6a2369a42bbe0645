#include "SnapshotExchange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

// One writer publishes numbered snapshots (every element holds the number)
// while one reader reads as fast as it can: every read is one whole snapshot,
// the numbers never go back, and the last publication is seen.
TEST(SnapshotExchange, AReaderOnAnotherThreadSeesWholeSnapshotsInOrder)
{
    constexpr std::uint32_t publications = 100000;
    qor::SnapshotExchange<std::uint32_t, 64> exchange;

    std::thread writer(
        [&]
        {
            for (std::uint32_t k = 1; k <= publications; ++k)
            {
                exchange.writeBuffer().fill(k);
                exchange.publish();
            }
        });

    std::uint32_t last = 0, torn = 0, backwards = 0;
    while (last != publications)
    {
        const auto& snapshot = exchange.read();
        const std::uint32_t k = snapshot[0];
        for (const auto v : snapshot)
            torn += v != k ? 1 : 0;
        backwards += k < last ? 1 : 0;
        last = k;
    }
    writer.join();

    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
}
