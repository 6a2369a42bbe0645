/*
 * Renders factory programs offline through the real processor. ProgramRenderer owns one
 * QorProcessor, set to one program with overrides applied in order. Each render call prepares it
 * from silence, runs the worker cycle once by hand, and then feeds timed MIDI through processBlock
 * in fixed-size blocks. renderProgram is the one-shot form, and testPhrase and mezzoForteNote
 * supply the standard note lists.
 */
#include "PresetRender.h"

#include "QorProcessor.h"

namespace qor
{

ProgramRenderer::ProgramRenderer(int program, const Overrides& overrides)
    : processor(std::make_unique<QorProcessor>())
{
    QorProcessor& p = *processor;
    p.stopThread(4000);
    p.setCurrentProgram(program);
    // Overrides are applied in list order, so a later entry for the same id overrides an earlier
    // one.
    for (const auto& [id, value] : overrides)
        p.setParameterById(id, value);
    // Rendered faster than real time: the hall's convolution waits for its
    // background partitions.
    p.setNonRealtime(true);
}

ProgramRenderer::~ProgramRenderer() = default;

juce::AudioBuffer<float> ProgramRenderer::render(const std::vector<RenderedNote>& notes, double seconds,
                                                 int blockSize)
{
    QorProcessor& p = *processor;
    // Preparing restarts engine and output stage from silence; the worker's
    // cycle then builds the mode table, the room responses (once) and the
    // hall's convolver, which the first block takes.
    p.prepareToPlay(presetRenderRate, blockSize);
    p.workerCycle();

    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    for (const auto& n : notes)
    {
        const int on = (int) std::lround(n.start * presetRenderRate);
        // The note-off falls at start + length, rounded to the nearest sample like the note-on.
        const int off = (int) std::lround((n.start + n.length) * presetRenderRate);
        events.push_back({on, juce::MidiMessage::noteOn(1, n.note, (juce::uint8) n.velocity)});
        events.push_back({off, juce::MidiMessage::noteOff(1, n.note, (juce::uint8) 64)});
    }
    // The stable sort keeps list order for events on the same sample, so a zero-length note's on
    // still comes before its off.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.sample < b.sample; });

    const int total = (int) std::lround(seconds * presetRenderRate);
    juce::AudioBuffer<float> out(2, total);
    juce::AudioBuffer<float> block(2, blockSize);
    size_t next = 0;
    // The last block may be short: 1000 samples in blocks of 512 give blocks of 512 and then 488.
    for (int t = 0; t < total; t += blockSize)
    {
        const int n = juce::jmin(blockSize, total - t);
        // The last flag avoids reallocating when the final block shrinks.
        block.setSize(2, n, false, false, true);
        juce::MidiBuffer midi;
        // Each event goes into the block that contains its sample, at an offset relative to the
        // block start.
        for (; next < events.size() && events[next].sample < t + n; ++next)
            midi.addEvent(events[next].message, events[next].sample - t);
        p.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, t, block, ch, 0, n);
    }
    return out;
}

bool ProgramRenderer::bowed() const
{
    return processor->rawParameterValues[ParamIndex::exciter]->load() == Exciter::bow;
}

juce::AudioBuffer<float> renderProgram(int program, const std::vector<RenderedNote>& notes, double seconds,
                                       const Overrides& overrides)
{
    return ProgramRenderer(program, overrides).render(notes, seconds);
}

std::vector<RenderedNote> testPhrase()
{
    std::vector<RenderedNote> notes;
    double t = 0.1;
    for (int note : {36, 60, 84})
        for (int velocity : {40, 110})
        {
            notes.push_back({note, velocity, t, 0.6});
            // Notes start 1.2 s apart from 0.1 s, alternating soft and loud, so each loud note
            // sits at an odd index.
            t += 1.2;
        }
    return notes;
}

RenderedNote mezzoForteNote()
{
    return {60, 80, 0.05, 0.5};
}

} // namespace qor
