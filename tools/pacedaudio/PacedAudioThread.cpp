/*
 * Drives a QorProcessor at the pace of a real device: the constructor prepares it at 48 kHz with
 * 512-sample blocks, queueMidi queues messages, and run passes them to the next processBlock.
 */
#include "PacedAudioThread.h"

#include <chrono>
#include <thread>

namespace qor
{

PacedAudioThread::PacedAudioThread(QorProcessor& p) : juce::Thread(threadName), processor(p)
{
    processor.prepareToPlay(sampleRate, blockSize);
}

void PacedAudioThread::queueMidi(const juce::MidiMessage& message)
{
    ShortMessage m{};
    // A message longer than three bytes keeps only its first three.
    m.size = juce::jmin(message.getRawDataSize(), 3);
    std::memcpy(m.bytes, message.getRawData(), (size_t)m.size);
    queued.push(m);
}

void PacedAudioThread::run()
{
    using clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(blockSize / sampleRate));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    auto next = clock::now();

    while (!threadShouldExit())
    {
        midi.clear();
        queued.drain([&](const ShortMessage& m) { midi.addEvent(m.bytes, m.size, 0); });
        buffer.clear();
        processor.processBlock(buffer, midi);

        // Deadlines advance by a fixed period (512 / 48000 s, about 10.7 ms), so processing time
        // does not build up as drift.
        next += period;
        const auto now = clock::now();
        if (next < now - std::chrono::seconds(1))
            next = now; // fell far behind: start afresh rather than catch up
        std::this_thread::sleep_until(next);
    }
}

} // namespace qor
