/*
 * Tests a fixed-capacity event queue and the hand-over of a mode table. Records pushed before a
 * drain come out in push order, a queue of capacity N keeps N-1 and drops the rest, and pushes
 * made inside a drain wait for the next one. The hand-over delivers a published table once, skips
 * while its lock is held, and repeats the last table after redeliver.
 */
#include "EventQueue.h"
#include "EventRecords.h"
#include "ModeTableHandOver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor;

TEST(EventQueue, KeepsCapacityMinusOneRecordsInOrderAndDropsTheRest)
{
    struct Case
    {
        int written;
        int capacity;
        int handled;
    };
    // For example, 300 records into capacity 256 yield values 0..254, while 10 records all fit.
    for (const Case c : {Case {300, 256, 255}, Case {600, 512, 511}, Case {10, 256, 10}})
    {
        std::vector<int> seen;
        auto run = [&](auto& queue) {
            for (int i = 0; i < c.written; ++i)
                queue.push({Note, i, 0.5f});
            queue.drain([&](const UiEvent& e) { seen.push_back(e.value); });
        };
        // Capacity is a template argument, so each size needs its own queue type; the generic
        // lambda serves both.
        if (c.capacity == 256)
        {
            EventQueue<UiEvent, 256> q;
            run(q);
        }
        else
        {
            EventQueue<UiEvent, 512> q;
            run(q);
        }
        ASSERT_EQ((int) seen.size(), c.handled) << c.written;
        for (int i = 0; i < c.handled; ++i)
            EXPECT_EQ(seen[(size_t) i], i);
    }
}

TEST(EventQueue, WrapsAroundTheEndOfItsStorageInQueueOrder)
{
    EventQueue<ControllerEvent, 8> q;
    std::vector<int> seen;
    for (int round = 0; round < 5; ++round)
    {
        // Five records per round into eight slots move the start each round, so later rounds cross
        // the storage end.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(q.push({Mapped, round, i}));
        q.drain([&](const ControllerEvent& e) { seen.push_back(e.controller * 10 + e.value); });
    }
    ASSERT_EQ(seen.size(), 25u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (int) (i / 5) * 10 + (int) (i % 5));
}

TEST(EventQueue, RecordsWrittenDuringADrainWaitForTheNextOne)
{
    EventQueue<UiEvent, 16> q;
    q.push({Note, 1, 1.0f});
    // The push made in the callback is not handled by this drain; it stays ready.
    int handled = q.drain([&](const UiEvent&) { q.push({Note, 2, 1.0f}); });
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(q.getNumReady(), 1);
}

TEST(ModeTableHandOver, NothingPendingBeforeTheFirstPublish)
{
    ModeTableHandOver h;
    int takes = 0;
    EXPECT_FALSE(h.takeIfPending([&](const ModeTable&) { ++takes; }));
    h.redeliver();
    EXPECT_FALSE(h.takeIfPending([&](const ModeTable&) { ++takes; }));
    EXPECT_EQ(takes, 0);
    EXPECT_FALSE(h.isBuilt());
}

TEST(ModeTableHandOver, BusyLockDefersAndRedeliveryRepeatsTheLastTable)
{
    ModeTableHandOver h;
    ModeTable t;
    t.ratio[3] = 2.5f;
    t.strange = 0.75;
    h.publish(t);
    EXPECT_TRUE(h.isBuilt());

    ModeTable got;
    auto take = [&](const ModeTable& table) { got = table; };

    // While the lock is held, takeIfPending returns false at once and the table stays pending.
    h.modeTableLock.enter(); // the worker is copying
    EXPECT_FALSE(h.takeIfPending(take));
    h.modeTableLock.exit();

    EXPECT_TRUE(h.takeIfPending(take));
    EXPECT_EQ(got.ratio[3], 2.5f);
    EXPECT_EQ(got.strange, 0.75);
    EXPECT_FALSE(h.takeIfPending(take)); // taken once only

    got = ModeTable();
    h.redeliver();
    EXPECT_TRUE(h.takeIfPending(take));
    EXPECT_EQ(got.ratio[3], 2.5f);
}
