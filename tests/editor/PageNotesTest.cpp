/*
 * Tests how note messages from the page reach the audio thread. The bridge checks each message and
 * queues it, and only a processBlock call applies the queue, after which the held-note bits show
 * the result. Each test therefore sends messages, plays one block and then reads heldNotes.
 */
#include "PageBridgeFixture.h"

#include <limits>

using namespace qor;

namespace
{
// A bridge over a processor that plays: its mode table built and prepared.
class PageNotes : public PageBridgeFixture
{
protected:
    PageNotes()
    {
        // Stopping the worker thread first lets the test run the worker cycle itself, once, on
        // this thread.
        processor->stopThread(4000);
        processor->workerCycle();
        processor->prepareToPlay(48000.0, 512);
    }

    void playBlock()
    {
        // Two channels of 512 samples, matching the block size given to prepareToPlay.
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    // heldNoteBits holds 128 notes in 32-bit words; note n is bit n % 32 of word n / 32, so note
    // 60 is bit 28 of word 1.
    std::vector<int> heldNotes() const
    {
        std::vector<int> notes;
        for (int n = 0; n < 128; ++n)
            if ((processor->heldNoteBits[(size_t)(n / 32)].load() >> (n % 32)) & 1u)
                notes.push_back(n);
        return notes;
    }
};
} // namespace

TEST_F(PageNotes, NotesWithBadNumbersAreDropped)
{
    const juce::var dropped[] = {
        message({{"t", "on"}, {"n", notANumber}, {"v", 0.8}}),
        message({{"t", "on"}, {"n", infinity}, {"v", 0.8}}),
        message({{"t", "on"}, {"n", -1}, {"v", 0.8}}),
        message({{"t", "on"}, {"n", 128}, {"v", 0.8}}),
        message({{"t", "on"}, {"n", 1.0e300}, {"v", 0.8}}),
        message({{"t", "on"}, {"n", -1.0e300}, {"v", 0.8}}),
        message({{"t", "on"}, {"n", 64}, {"v", notANumber}}),
        message({{"t", "on"}, {"n", 64}, {"v", -infinity}}),
        message({{"t", "sus"}, {"v", notANumber}}),
        message({{"t", "sus"}, {"v", 1.0e300}}),
        message({{"t", "off"}, {"n", 1.0e300}}),
        message({{"t", "off"}, {"n", notANumber}}),
    };
    for (const auto& m : dropped)
        bridge->onMessage(m);
    // Only this block applies queued events, so an empty result after it shows that none of them
    // took effect.
    playBlock();
    EXPECT_TRUE(heldNotes().empty());

    // Notes in range play; a velocity outside 0..1 is limited, not refused.
    send(R"({"t": "on", "n": 60, "v": 0.8})");
    // 127.5 is held as note 127 and velocity 7 is limited; a numeric string such as "64" is
    // accepted as well.
    send(R"({"t": "on", "n": 127.5, "v": 7})");
    send(R"({"t": "on", "n": "64", "v": 0.5})");
    playBlock();
    EXPECT_EQ(heldNotes(), (std::vector<int>{60, 64, 127}));

    // An off releases its note whether or not it carries a velocity.
    send(R"({"t": "off", "n": 60, "v": 0.5})");
    send(R"({"t": "off", "n": 127})");
    playBlock();
    EXPECT_EQ(heldNotes(), (std::vector<int>{64}));
}

TEST_F(PageNotes, AFullEventQueueDropsNewEvents)
{
    // The queue holds 255 events; panics fill it, so the note after them is lost.
    for (int i = 0; i < 255; ++i)
        send(R"({"t": "panic"})");
    send(R"({"t": "on", "n": 60, "v": 0.8})");
    // The block drains the queue, 255 panics included, and the note that found it full is gone.
    playBlock();
    EXPECT_TRUE(heldNotes().empty());

    // Once the queue has been drained, the same message gets through.
    send(R"({"t": "on", "n": 60, "v": 0.8})");
    playBlock();
    EXPECT_EQ(heldNotes(), (std::vector<int>{60}));
}
