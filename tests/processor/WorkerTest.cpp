/*
 * Tests the processor's worker cycle through DrivenWorker. DrivenWorker stops the real worker,
 * replaces workerClock with a lambda that returns its now, and runs one workerCycle per cycleAt.
 * This lets the timing rules be checked at exact time stamps: the mode table is built only when
 * its inputs change, program changes are applied, and the hall is rebuilt after 200 of stillness.
 * Mic gains are applied at most every 40. takeTable reports whether a table was published and
 * consumes it, so each check starts fresh.
 */
#include "ProcessorFixture.h"

using namespace qor;

namespace
{
// A processor whose worker cycle is driven by the test, with its own clock.
struct DrivenWorker
{
    DrivenWorker()
    {
        QorProcessorTestAccess::stopWorker(p);
        // The clock reads this object's now, so the stamp set by cycleAt is the time the cycle
        // sees.
        p.workerClock = [this] { return now; };
    }
    void cycleAt(juce::uint32 t)
    {
        now = t;
        p.workerCycle();
    }
    QorProcessor p;
    juce::uint32 now = 0;
};

bool takeTable(QorProcessor& p)
{
    // The empty callback takes the pending table and discards it, so the next call is true only if
    // a later cycle published a new one.
    return QorProcessorTestAccess::handOver(p).takeIfPending([](const ModeTable&) {});
}
} // namespace

using Worker = ProcessorFixture;

TEST_F(Worker, BuildsTheTableOnlyWhenItsInputsChange)
{
    DrivenWorker w;
    auto& p = w.p;
    // No table exists yet, so the first cycle builds one.
    w.cycleAt(10);
    EXPECT_TRUE(takeTable(p));
    w.cycleAt(18);
    EXPECT_FALSE(takeTable(p)); // unchanged inputs publish nothing

    p.setParameterById("exciter", 2); // bow: hardness no longer shapes the table
    w.cycleAt(26);
    EXPECT_TRUE(takeTable(p));
    p.setParameterById("hard", 0.1);
    w.cycleAt(34);
    EXPECT_FALSE(takeTable(p));

    p.setParameterById("shape", 5); // Koch drum ignores the wheel
    w.cycleAt(42);
    EXPECT_TRUE(takeTable(p));
    // While shape 5 is selected the wheel is ignored; the same kind of change at shape 0, at 66,
    // publishes a table.
    p.modWheel = 0.7f;
    w.cycleAt(50);
    EXPECT_FALSE(takeTable(p));
    p.setParameterById("shape", 0);
    w.cycleAt(58);
    EXPECT_TRUE(takeTable(p));
    p.modWheel = 0.2f;
    w.cycleAt(66);
    EXPECT_TRUE(takeTable(p));
}

TEST_F(Worker, AppliesOnlyTheLastProgramChangeAndWrapsIt)
{
    DrivenWorker w;
    w.p.pendingProgram = 3;
    // 35 becomes program 5, and the earlier value 3 is never applied; -1 afterwards means nothing
    // is pending.
    w.p.pendingProgram = 35;
    w.cycleAt(10);
    EXPECT_EQ(w.p.getCurrentProgram(), 5);
    EXPECT_EQ(w.p.pendingProgram.load(), -1);
}

TEST_F(Worker, RebuildsTheHallAtOnceForANewRateAndAfter200msOfStillness)
{
    DrivenWorker w;
    auto& p = w.p;
    w.cycleAt(1000);
    // Before prepareToPlay there is no rate, which shows as negative built seconds and an inactive
    // hall.
    EXPECT_LT(QorProcessorTestAccess::hallBuiltSeconds(p), 0.0); // no rate yet
    EXPECT_FALSE(QorProcessorTestAccess::hallActive(p));

    p.prepareToPlay(44100.0, 512);
    w.cycleAt(1008);
    const double first = QorProcessorTestAccess::hallBuiltSeconds(p);
    // The hall length is 0.3 * 40^hall seconds: hall 0 gives 0.3 s and hall 1 gives 12 s.
    EXPECT_NEAR(first, 0.3 * std::pow(40.0, (double) paramValue(p, "hall")), 1e-12);
    EXPECT_TRUE(QorProcessorTestAccess::hallActive(p));
    EXPECT_TRUE(QorProcessorTestAccess::hallRestart(p));

    // A moving slider: nothing until it has stood still for 200 ms.
    for (juce::uint32 t = 1016; t < 2016; t += 8)
    {
        p.setParameterById("hall", 0.2 + (t - 1016) * 1e-4);
        w.cycleAt(t);
        EXPECT_EQ(QorProcessorTestAccess::hallBuiltSeconds(p), first);
    }
    // The last change was at 2008, so 2200 is 192 later and too early; 2208 is 200 later and
    // rebuilds.
    w.cycleAt(2200);
    EXPECT_EQ(QorProcessorTestAccess::hallBuiltSeconds(p), first);
    w.cycleAt(2208);
    const double second = QorProcessorTestAccess::hallBuiltSeconds(p);
    EXPECT_NE(second, first);

    // Away and back within 200 ms: nothing is computed.
    p.setParameterById("hall", 0.9);
    w.cycleAt(2300);
    p.setParameterById("hall", 0.2 + (2008 - 1016) * 1e-4);
    w.cycleAt(2400);
    // The value went back to the one already built, so even after a long stillness nothing is
    // computed.
    w.cycleAt(2700);
    EXPECT_EQ(QorProcessorTestAccess::hallBuiltSeconds(p), second);

    // A new rate rebuilds at once.
    p.prepareToPlay(96000.0, 512);
    w.cycleAt(2708);
    EXPECT_EQ(QorProcessorTestAccess::hallBuiltRate(p), 96000.0);
}

TEST_F(Worker, AppliesMicrophoneGainsAtMostEvery40ms)
{
    DrivenWorker w;
    auto& p = w.p;
    p.prepareToPlay(48000.0, 512);
    w.cycleAt(100);
    ASSERT_TRUE(QorProcessorTestAccess::hallActive(p));

    for (const char* id : {"mic2m", "micAud", "micAmb"})
        p.setParameterById(id, 0.0);
    // This is 20 after the application at 100, too early for the zero gains, so the hall stays
    // active until the cycle at 140.
    w.cycleAt(120); // 20 ms after the last application
    EXPECT_TRUE(QorProcessorTestAccess::hallActive(p));
    w.cycleAt(140);
    EXPECT_FALSE(QorProcessorTestAccess::hallActive(p));
    EXPECT_EQ(QorProcessorTestAccess::appliedMicGain(p, 0), 0.0f);

    // A quiet microphone still counts as on.
    p.setParameterById("micAud", 0.01);
    w.cycleAt(190);
    EXPECT_TRUE(QorProcessorTestAccess::hallActive(p));
    EXPECT_TRUE(QorProcessorTestAccess::hallRestart(p));
    // micAud at 0.01 gives 2 * 0.01 * 0.01 = 0.0002.
    EXPECT_FLOAT_EQ(QorProcessorTestAccess::appliedMicGain(p, 1), 2.0f * 0.01f * 0.01f);
}
