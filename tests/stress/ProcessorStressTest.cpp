// The audio thread, the worker, the hall convolver's threads and the message
// thread all at once, for a few seconds: notes, bends, controllers and program
// changes by MIDI against parameter changes, state save and restore, MIDI learn
// and program changes from the message thread, with the worker rebuilding the
// model and the hall (new rates and block sizes included) and the convolvers'
// threads computing its long partitions. Built with ThreadSanitizer, any
// unordered access between them is reported.

#include "ProcessorFixture.h"

#include <thread>

using namespace qor;

using ProcessorStress = ProcessorFixture;

namespace
{
// At least this long and this many audio blocks, however slow the build.
constexpr auto runTime = std::chrono::seconds(3);
constexpr int minimumBlocks = 300;
constexpr auto timeLimit = std::chrono::seconds(120);

// One block's MIDI, varied by block number: few enough notes that an
// instrumented build still gets through many blocks.
juce::MidiBuffer makeBlockMidi(juce::Random& random, int blockNumber, int blockSize)
{
    juce::MidiBuffer m;
    const auto at = [&] { return random.nextInt(blockSize); };
    const int note = 36 + random.nextInt(60);
    if (blockNumber % 16 == 0)
        m.addEvent(
            juce::MidiMessage::noteOn(1 + random.nextInt(16), note, (juce::uint8)(1 + random.nextInt(127))),
            at());
    if (blockNumber % 16 == 8)
        m.addEvent(juce::MidiMessage::noteOff(1, note, (juce::uint8)random.nextInt(128)), at());
    if (blockNumber % 4 == 1)
        m.addEvent(juce::MidiMessage::pitchWheel(1, random.nextInt(16384)), at());
    m.addEvent(juce::MidiMessage::controllerEvent(1, 1, random.nextInt(128)), at());
    // Controllers the message thread may be learning, and the pedal.
    m.addEvent(juce::MidiMessage::controllerEvent(1, 20 + random.nextInt(4), random.nextInt(128)), at());
    if (blockNumber % 40 == 0)
        m.addEvent(juce::MidiMessage::controllerEvent(1, 64, blockNumber % 80 == 0 ? 127 : 0), 0);
    if (blockNumber % 37 == 0)
        m.addEvent(juce::MidiMessage::programChange(1, random.nextInt(128)), at());
    if (blockNumber % 32 == 31)
        m.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    return m;
}
} // namespace

TEST_F(ProcessorStress, AudioWorkerAndMessageThreadsTogether)
{
    QorProcessor p;
    p.setParameterById("hall", 0.2);
    p.prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, nonFinite{0};

    // The host's audio thread; every 300 blocks (time for the worker to build
    // the hall for the new rate) the host prepares again at another rate or
    // block size, between two blocks as hosts do. Blocks come no faster than
    // real time, as from a host (the hall's background threads compute between
    // them).
    std::thread audio(
        [&]
        {
            juce::Random random(11);
            juce::AudioBuffer<float> buffer(2, 256);
            const double rates[] = {44100.0, 96000.0, 48000.0};
            const int sizes[] = {256, 1024};
            double rate = 48000.0;
            auto next = std::chrono::steady_clock::now();
            for (int b = 0; !stop.load(); ++b)
            {
                if (b % 300 == 299)
                {
                    rate = rates[(b / 300) % 3];
                    p.prepareToPlay(rate, sizes[(b / 900) % 2]);
                }
                const int n = b % 13 == 0 ? random.nextInt(257) : 64;
                buffer.setSize(2, n, false, false, true);
                auto midi = makeBlockMidi(random, b, juce::jmax(1, n));
                next += std::chrono::microseconds((int)(n * 1.0e6 / rate));
                std::this_thread::sleep_until(next);
                p.processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            ++nonFinite;
                ++blocks;
            }
        });

    // This thread is the message thread: the editor's actions and its tick.
    juce::Random random(5);
    const auto& specs = getParameterSpecs();
    const char* learnable[] = {"geo", "hard", "decay", "micAud", "vol"};
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    const int startLearnVersion = p.learnVersion.load();
    float peak = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    const auto running = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return elapsed < timeLimit && (elapsed < runTime || blocks.load() < minimumBlocks);
    };
    for (int i = 0; running(); ++i)
    {
        const auto& s = specs[(size_t)random.nextInt((int)specs.size())];
        p.setParameterById(s.id, s.minimum + random.nextFloat() * (s.maximum - s.minimum));
        switch (i % 10)
        {
        case 0:
            p.getStateInformation(saved);
            break;
        case 1:
            p.setStateInformation(saved.getData(), (int)saved.getSize());
            break;
        case 2:
            p.setLearnTarget(learnable[random.nextInt(5)], random.nextInt(4) == 0);
            break;
        case 3:
            p.setCurrentProgram(random.nextInt(p.getNumPrograms()));
            break;
        case 4:
            // Distant microphones all off now and then: the hall stops and restarts.
            for (const char* id : {"mic2m", "micAud", "micAmb"})
                p.setParameterById(id, i % 40 == 4 ? 0.0 : random.nextFloat());
            break;
        case 5:
            p.pushUiEvent(48 + random.nextInt(24), 0.8f);
            break;
        default:
            break;
        }
        // The editor's tick.
        peak = juce::jmax(peak, p.peakLevel.exchange(0.0f));
        (void)p.vizSnapshot.read();
        (void)p.getPresetName();
        (void)p.midiLearnToVar();
        (void)p.stateVersion.load();
        juce::Thread::sleep(1);
    }
    stop = true;
    audio.join();

    // Once the host and the editor settle, the hall sounds again: the worker
    // catches up with the last rate, block size and response.
    for (const char* id : {"mic2m", "micAud", "micAmb"})
        p.setParameterById(id, 0.5);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer none;
    const auto settleLimit = std::chrono::steady_clock::now() + timeLimit;
    while (!QorProcessorTestAccess::useHall(p) && std::chrono::steady_clock::now() < settleLimit)
    {
        p.processBlock(buffer, none);
        juce::Thread::sleep(1);
    }

    EXPECT_GE(blocks.load(), minimumBlocks);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_TRUE(QorProcessorTestAccess::useHall(p));
    EXPECT_GT(peak, 0.0f);
    EXPECT_GT(p.learnVersion.load(), startLearnVersion);
}
