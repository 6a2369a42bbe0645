/*
 * Checks how the processor turns MIDI in a block into engine state and sound. Dry gives a
 * processor with the room microphones and variation off and its worker stopped, so the only worker
 * cycles are the one in its constructor and those a test calls. playBlock hands one block, with
 * messages at given sample offsets, to processBlock. The tests read the engine's voices through
 * QorProcessorTestAccess and the processor's atomics. Program changes and learned controllers
 * reach their target only after a workerCycle call. firstNonSilent locates where sound starts, so
 * note starts can be checked to the sample.
 */
#include "ProcessorFixture.h"

using namespace qor;

using MidiAndBlocks = ProcessorFixture;

namespace
{
// Plays one block with the given MIDI messages at their positions.
void playBlock(QorProcessor& p, juce::AudioBuffer<float>& buffer,
               std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent(e.first, e.second);
    p.processBlock(buffer, midi);
}

// Returns the first index where either channel is not exactly zero, or -1 if both channels are
// silent throughout. Because the comparison is exact, a tail of any size counts as sound.
int firstNonSilent(const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample(0, i) != 0.0f || b.getSample(1, i) != 0.0f)
            return i;
    return -1;
}

// A processor playing the test's notes dry: no hall, no variation, a fixed table.
struct Dry
{
    // With the worker stopped, the workerCycle below is the only one until a test runs its own, so
    // results do not depend on thread timing.
    Dry()
    {
        for (const char* id : {"mic2m", "micAud", "micAmb", "vary"})
            p.setParameterById(id, 0.0);
        QorProcessorTestAccess::stopWorker(p);
        p.workerCycle(); // builds and publishes the table
        p.prepareToPlay(48000.0, 512);
    }
    QorProcessor p;
};
} // namespace

// Before prepareToPlay the block comes out silent, though sample 3 held 1.0. The note and the
// program change are both ignored: pendingProgram and lastNoteNumber stay -1.
TEST_F(MidiAndBlocks, NothingIsAppliedBeforePrepare)
{
    QorProcessor p;
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.setSample(0, 3, 1.0f);
    playBlock(p, buffer,
              {{juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0},
               {juce::MidiMessage::programChange(1, 5), 0}});
    EXPECT_EQ(firstNonSilent(buffer), -1);
    EXPECT_EQ(p.pendingProgram.load(), -1);
    EXPECT_EQ(p.lastNoteNumber.load(), -1);
}

// Blocks are both larger than prepared (1500 against 512) and smaller (64 against 1024).
// maxBlockSize is never below 512: a prepare of 256 yields 512, and one of 1024 yields 1024. In
// each case the note must sound from exactly its offset, even 1100 in a 1500-sample block.
TEST_F(MidiAndBlocks, NotesStartExactlyAtTheirSamplePositions)
{
    struct Case
    {
        int prepared, blockSize, position;
    };
    for (const Case c :
         {Case{256, 512, 100}, Case{512, 1024, 512}, Case{512, 1500, 1100}, Case{1024, 64, 63}})
    {
        SCOPED_TRACE(testing::Message()
                     << "prepared " << c.prepared << ", block " << c.blockSize << ", at " << c.position);
        Dry d;
        d.p.prepareToPlay(48000.0, c.prepared);
        EXPECT_EQ(QorProcessorTestAccess::maxBlockSize(d.p), std::max(512, c.prepared));
        juce::AudioBuffer<float> buffer(2, c.blockSize);
        playBlock(d.p, buffer, {{juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), c.position}});
        EXPECT_EQ(firstNonSilent(buffer), c.position);
        EXPECT_EQ(d.p.lastNoteNumber.load(), 60);
    }
}

// The note-on at offset 256 lies past the last sample of a 256-sample block. The second block is
// silent, so the event was not carried over, and lastNoteNumber stays at 57 rather than 60.
TEST_F(MidiAndBlocks, EventsOutsideTheBlockAreNeverApplied)
{
    Dry d;
    juce::AudioBuffer<float> buffer(2, 256);
    playBlock(d.p, buffer, {{juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 256}});
    playBlock(d.p, buffer, {});
    EXPECT_EQ(firstNonSilent(buffer), -1);
    EXPECT_EQ(d.p.lastNoteNumber.load(), 57);
}

// Several events at one position are applied one after the other, in buffer
// order, with no sample rendered between them.
TEST_F(MidiAndBlocks, TwoEventsAtOnePositionAreBothAppliedInBufferOrder)
{
    {
        // Two note-ons at offset 300 take voices 0 and 1, and the one applied last sets
        // lastNoteNumber to 64.
        Dry d;
        juce::AudioBuffer<float> buffer(2, 512);
        playBlock(d.p, buffer,
                  {{juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 300},
                   {juce::MidiMessage::noteOn(1, 64, (juce::uint8)100), 300}});
        EXPECT_EQ(firstNonSilent(buffer), 300);
        const auto& engine = QorProcessorTestAccess::engine(d.p);
        EXPECT_TRUE(engine.state().voices[0].active && engine.state().voices[1].active);
        EXPECT_EQ(d.p.lastNoteNumber.load(), 64);
    }
    struct Case
    {
        bool offFirst, heldAfter;
    };
    // In both orders the note-on is applied before sample 300 is rendered, so sound starts at 300.
    // On-then-off leaves voice 0 released; off-then-on leaves it held.
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        SCOPED_TRACE(c.offFirst ? "off, then on" : "on, then off");
        Dry d;
        juce::AudioBuffer<float> buffer(2, 512);
        const auto on = juce::MidiMessage::noteOn(1, 60, (juce::uint8)100);
        const auto off = juce::MidiMessage::noteOff(1, 60);
        if (c.offFirst)
            playBlock(d.p, buffer, {{off, 300}, {on, 300}});
        else
            playBlock(d.p, buffer, {{on, 300}, {off, 300}});
        EXPECT_EQ(firstNonSilent(buffer), 300);
        EXPECT_EQ(QorProcessorTestAccess::engine(d.p).state().voices[0].held, c.heldAfter);
    }
}

TEST_F(MidiAndBlocks, VelocityFollowsTheCurve)
{
    Dry d;
    auto& p = d.p;
    auto& engine = QorProcessorTestAccess::engine(p);
    juce::AudioBuffer<float> buffer(2, 64);
    struct Vel
    {
        float curve;
        int velocity;
        double expected;
    };
    // The expected values are: curve 1 gives (v/127)², e.g. 64 gives ≈0.254; curve 0 gives
    // √(v/127) ≈ 0.710; curve 0.5 maps 127 to 1 and 1 to 0.01. All sound off at sample 0 clears
    // the previous round, so the note-on at sample 1 (on channel 3) can be read from voice 0.
    for (const Vel v : {Vel{0.5f, 127, 1.0}, Vel{0.5f, 1, 0.01}, Vel{1.0f, 64, std::pow(64 / 127.0, 2.0)},
                        Vel{0.0f, 64, std::sqrt(64 / 127.0)}})
    {
        SCOPED_TRACE(testing::Message() << "curve " << v.curve << ", velocity " << v.velocity);
        p.setParameterById("velCurve", v.curve);
        playBlock(p, buffer,
                  {{juce::MidiMessage::allSoundOff(1), 0},
                   {juce::MidiMessage::noteOn(3, 60, (juce::uint8)v.velocity), 1}});
        EXPECT_NEAR(engine.state().voices[0].vel, v.expected, 1e-6);
    }
}

TEST_F(MidiAndBlocks, PitchBendFollowsTheBendRangeOnAnyChannel)
{
    Dry d;
    auto& p = d.p;
    auto& engine = QorProcessorTestAccess::engine(p);
    juce::AudioBuffer<float> buffer(2, 64);
    p.setParameterById("bendRange", 2);
    // Wheel 0 on channel 16 bends fully down: bendMul is 2^(-2/12) ≈ 0.891 and bendSemitones is
    // -2. The centre, 8192, leaves 8191 steps above, so 16383 gives 2·8191/8192 ≈ 1.9998. 8192
    // gives a bendMul of exactly 1.
    playBlock(p, buffer, {{juce::MidiMessage::pitchWheel(16, 0), 0}});
    EXPECT_NEAR(engine.state().bendMul, std::pow(2.0, -2.0 / 12.0), 1e-12);
    EXPECT_EQ(p.bendSemitones.load(), -2.0f);
    playBlock(p, buffer, {{juce::MidiMessage::pitchWheel(1, 16383), 0}});
    EXPECT_NEAR(p.bendSemitones.load(), 2.0 * 8191 / 8192, 1e-6);
    playBlock(p, buffer, {{juce::MidiMessage::pitchWheel(1, 8192), 0}});
    EXPECT_EQ(engine.state().bendMul, 1.0);
}

TEST_F(MidiAndBlocks, WheelSustainAndProgramChangeAreRouted)
{
    Dry d;
    auto& p = d.p;
    auto& engine = QorProcessorTestAccess::engine(p);
    juce::AudioBuffer<float> buffer(2, 64);
    playBlock(p, buffer, {{juce::MidiMessage::controllerEvent(1, 1, 127), 0}});
    EXPECT_EQ(p.modWheel.load(), 1.0f);
    // Sustain turns on at 64 and off at 63. Of the two program changes, 35, the last, is pending.
    // After the worker runs, the current program is 5 and nothing is pending.
    playBlock(p, buffer, {{juce::MidiMessage::controllerEvent(1, 64, 64), 0}});
    EXPECT_TRUE(engine.state().sus);
    playBlock(p, buffer, {{juce::MidiMessage::controllerEvent(1, 64, 63), 0}});
    EXPECT_FALSE(engine.state().sus);
    playBlock(p, buffer,
              {{juce::MidiMessage::programChange(1, 5), 0}, {juce::MidiMessage::programChange(1, 35), 1}});
    EXPECT_EQ(p.pendingProgram.load(), 35);
    p.workerCycle();
    EXPECT_EQ(p.getCurrentProgram(), 5);
    EXPECT_EQ(p.pendingProgram.load(), -1);
}

// Learning takes every controller but 120 and 123, which still silence.
TEST_F(MidiAndBlocks, LearningTakesEveryControllerButTheTwoThatSilence)
{
    Dry d;
    auto& p = d.p;
    auto& engine = QorProcessorTestAccess::engine(p);
    juce::AudioBuffer<float> buffer(2, 64);
    p.setLearnTarget("geo", false);
    // While learning, CC123 still silences voice 0. CC64 is taken for learning instead of sustain,
    // so sus stays false. The worker maps CC64 to geo and sets geo to 127/127 = 1; CC64 at 0 later
    // brings geo to 0 and still gives no sustain.
    playBlock(p, buffer,
              {{juce::MidiMessage::noteOn(1, 62, (juce::uint8)100), 0},
               {juce::MidiMessage::controllerEvent(1, 123, 0), 1},
               {juce::MidiMessage::controllerEvent(1, 64, 127), 2}});
    EXPECT_FALSE(engine.state().voices[0].active);
    EXPECT_FALSE(engine.state().sus);
    EXPECT_EQ(p.learnTarget.load(), ParamIndex::geo);
    p.workerCycle();
    EXPECT_EQ(p.ccMap[64].load(), ParamIndex::geo);
    EXPECT_EQ(paramValue(p, "geo"), 1.0f);
    playBlock(p, buffer, {{juce::MidiMessage::controllerEvent(1, 64, 0), 0}});
    p.workerCycle();
    EXPECT_EQ(paramValue(p, "geo"), 0.0f);
    EXPECT_FALSE(engine.state().sus);
}

TEST_F(MidiAndBlocks, AftertouchChannelPressureAndSysexDoNothing)
{
    Dry d;
    auto& p = d.p;
    juce::AudioBuffer<float> buffer(2, 64);
    // stateVersion is unchanged by channel pressure, poly aftertouch and sysex.
    const int version = p.stateVersion.load();
    const juce::uint8 sysex[] = {1, 2, 3};
    playBlock(p, buffer,
              {{juce::MidiMessage::channelPressureChange(1, 100), 0},
               {juce::MidiMessage::aftertouchChange(1, 60, 100), 0},
               {juce::MidiMessage::createSysExMessage(sysex, 3), 0}});
    EXPECT_EQ(p.stateVersion.load(), version);
}

TEST_F(MidiAndBlocks, PageNotesSoundFromTheNextBlocksFirstSample)
{
    Dry d;
    juce::AudioBuffer<float> buffer(2, 512);
    // A page note pushed between blocks sounds from sample 0 of the next block. Its held bit is
    // word 2, bit 0, i.e. 64 = 2·32 + 0. A release under the page's sustain clears the bit, while
    // the voice keeps sounding.
    d.p.pushUiEvent(64, 0.8f);
    playBlock(d.p, buffer, {});
    EXPECT_EQ(firstNonSilent(buffer), 0);
    EXPECT_EQ(d.p.heldNoteBits[2].load(), 1u << 0);
    d.p.pushUiEvent({Sustain, 1, 0.0f});
    d.p.pushUiEvent(64, 0.0f);
    playBlock(d.p, buffer, {});
    EXPECT_EQ(d.p.heldNoteBits[2].load(), 0u);
    EXPECT_TRUE(QorProcessorTestAccess::engine(d.p).state().voices[0].active);
    EXPECT_GT(d.p.peakLevel.load(), 0.0f);
}

// A channel message whose data bytes are not all below 0x80 is malformed; it
// must not act as the message its low seven bits would make (0xFB would be
// controller 123, all notes off).
TEST_F(MidiAndBlocks, ChannelMessagesWithADataByteFromEightyHexAreIgnored)
{
    Dry d;
    auto& p = d.p;
    auto& engine = QorProcessorTestAccess::engine(p);
    juce::AudioBuffer<float> buffer(2, 64);
    p.setParameterById("bendRange", 2);

    const std::vector<std::vector<juce::uint8>> messages = {
        {0xB0, 0xFB, 0x00}, // controller 123 in the low bits
        {0xB3, 0xF8, 0x00}, // controller 120
        {0xB0, 0x7B, 0x80}, // controller 123 with a bad value
        {0xB0, 0xC0, 0x00}, // sustain pedal up
        {0xB0, 0x40, 0xBF}, // sustain pedal up by its value's low bits
        {0xB0, 0x81, 0x00}, // modulation wheel
        {0x80, 0xBC, 0x40}, // note 60 off
        {0x90, 0xBC, 0x00}, // note 60 off by velocity 0
        {0x90, 0x3C, 0x80}, // note 60 off by velocity 0
        {0x90, 0xBD, 0x64}, // note 61 on
        {0xC0, 0x85},       // program 5
        {0xE0, 0x80, 0x00}, // pitch bend
        {0xE0, 0x00, 0xC0}, // pitch bend
    };
    for (const auto& m : messages)
    {
        SCOPED_TRACE(juce::String::toHexString(m.data(), (int)m.size()).toStdString());
        // Each round first sets a known state with all sound off, the bend at centre, sustain on,
        // note 60 held and the wheel at 64. The malformed message must then change none of it: not
        // the voices, sus, the wheel, the pending program or the bend.
        playBlock(p, buffer,
                  {{juce::MidiMessage::allSoundOff(1), 0},
                   {juce::MidiMessage::pitchWheel(1, 8192), 0},
                   {juce::MidiMessage::controllerEvent(1, 64, 127), 0},
                   {juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0},
                   {juce::MidiMessage::controllerEvent(1, 1, 64), 0}});
        ASSERT_TRUE(engine.state().voices[0].held);
        const float wheel = p.modWheel.load();

        juce::MidiBuffer midi;
        // Added as raw bytes, so processBlock sees the message exactly as listed.
        midi.addEvent(m.data(), (int)m.size(), 0);
        p.processBlock(buffer, midi);
        EXPECT_TRUE(engine.state().voices[0].active);
        EXPECT_TRUE(engine.state().voices[0].held);
        EXPECT_EQ(engine.state().voices[0].note, 60);
        EXPECT_FALSE(engine.state().voices[1].active);
        EXPECT_TRUE(engine.state().sus);
        EXPECT_EQ(p.modWheel.load(), wheel);
        EXPECT_EQ(p.pendingProgram.load(), -1);
        EXPECT_EQ(p.bendSemitones.load(), 0.0f);
        EXPECT_EQ(engine.state().bendMul, 1.0);
    }
}
