// The render allocates nothing and locks nothing: notes, slices, a new table
// and the display snapshot with the real-time trap armed.
#include "DisplaySnapshot.h"
#include "EngineFixtures.h"
#include "RealtimeTrap.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

TEST(EngineAllocation, NotesRenderAndSnapshotAllocateNothing)
{
    auto e = makeEngine(spreadTable(M));
    for (int i = EngineParam::inc; i <= EngineParam::iSlice; ++i)
        e->setParameter(i, 0.8); // every incidental on
    e->setParameter(EngineParam::vary, 0.5);
    ModeTable next = spreadTable(100);
    float viz[VIZ_SIZE];
    Render r;

    // The engine, the second table, the Render buffers and the display array are made before
    // arming, so only the loop's work is counted.
    RealtimeTrap trap;
    trap.arm();
    for (int round = 0; round < 40; ++round)
    {
        e->setParameter(EngineParam::exciter, round % Exciter::count);
        e->setParameter(EngineParam::mono, (round / 10) % VoiceMode::count);
        e->noteOn(40 + round, 0.9);
        e->bend(0.1 * round);
        if (round == 20)
            e->setTable(next);
        e->sustain(round % 7 == 0);
        // 200 samples in slices of 77: 77, 77 and 46.
        r.run(*e, 200, 77);
        // Releases the note from two rounds earlier; in the first two rounds that note was never
        // struck.
        e->noteOff(40 + round - 2, 0.3);
        e->handlePageEvent({Note, 30 + round, 0.5f});
        fillDisplaySnapshot(*e, 0.1f, viz);
    }
    e->panic();
    r.run(*e, 128);
    trap.disarm();
    EXPECT_EQ(trap.counts().allocations, 0);
    EXPECT_EQ(trap.counts().releases, 0);
    EXPECT_EQ(trap.counts().locks, 0);
}
