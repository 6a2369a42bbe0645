// What one incoming MIDI message does, on the audio thread.

#include "QorProcessor.h"

namespace qor
{

void QorProcessor::routeMidi(const juce::uint8* data, int size)
{
    if (data == nullptr || size < 1)
        return;
    const int kind = data[0] & 0xF0;
    // Data bytes are read only when present; a missing byte reads as 0. A
    // channel message with a data byte from 0x80 up is malformed and ignored:
    // masking it would turn controller 0xFB into 123, all notes off.
    const int d1 = size > 1 ? data[1] : 0;
    const int d2 = size > 2 ? data[2] : 0;
    if (kind < 0xF0 && (d1 | d2) >= 0x80)
        return;

    switch (kind)
    {
    case 0x90:
        if (size < 3)
            return;
        if (d2 > 0)
        {
            const double e = std::pow(2.0, (rawValue(ParamIndex::velCurve) - 0.5) * 2.0);
            const double velocity = juce::jlimit(0.01, 1.0, std::pow(d2 / 127.0, e));
            engine.noteOn(d1, velocity);
        }
        else
        {
            engine.noteOff(d1, 0.1);
        }
        return;
    case 0x80:
        if (size < 3)
            return;
        engine.noteOff(d1, juce::jmax(d2 / 127.0, 0.1));
        return;
    case 0xB0:
    {
        if (size < 3)
            return;
        const int c = d1, v = d2;
        if (c == 120 || c == 123)
            engine.panic();
        else if (learnTarget.load() >= 0)
            controllerFifo.push({Learn, c, v});
        else if (ccMap[(size_t) c].load() >= 0)
            controllerFifo.push({Mapped, c, v});
        else if (c == 64)
            engine.sustain(v >= 64);
        else if (c == 1)
            modWheel = (float) v / 127.0f;
        return;
    }
    case 0xC0:
        if (size < 2)
            return;
        pendingProgram = d1;
        return;
    case 0xE0:
    {
        if (size < 3)
            return;
        const int b = d2 * 128 + d1;
        const float range = rawParameterValues[ParamIndex::bendRange]->load();
        const int r = std::isfinite(range) ? (int) std::floor(range + 0.5f) : 2;
        const double semitones = (b - 8192) * (double) r / 8192.0;
        engine.bend(semitones);
        bendSemitones = (float) semitones;
        return;
    }
    default:
        return;
    }
}

} // namespace qor
