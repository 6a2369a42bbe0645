#pragma once

#include "EventQueue.h"
#include "QorProcessor.h"

namespace qor
{

// Stands in for an audio device: calls processBlock every blockSize samples'
// worth of wall-clock time at sampleRate, with the MIDI messages queued since
// the last block. For the tools that run the processor without a sound card.
class PacedAudioThread : public juce::Thread
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr const char* threadName = "paced audio";

    // Prepares the processor for this rate and block size.
    explicit PacedAudioThread(QorProcessor& processor);

    // Any one thread: a short MIDI message for the next block (dropped when
    // the queue is full).
    void queueMidi(const juce::MidiMessage& message);

    void run() override;

private:
    struct ShortMessage
    {
        juce::uint8 bytes[3];
        int size;
    };

    QorProcessor& processor;
    EventQueue<ShortMessage, 256> queued;
};

} // namespace qor
