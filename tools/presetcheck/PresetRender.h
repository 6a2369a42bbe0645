#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor
{

class QorProcessor;

// One key press: MIDI note and velocity, start and hold time in seconds.
struct RenderedNote
{
    int note;
    int velocity;
    double start;
    double length;
};

using Overrides = std::vector<std::pair<std::string, double>>;

constexpr double presetRenderRate = 48000.0;
constexpr int presetRenderBlock = 512; // host block, samples

// A fresh processor with the factory program `program` applied and
// `overrides` (parameter id, real value) set after it, at 48 kHz in host blocks
// of presetRenderBlock samples unless a render asks for others, the hall
// included: the worker's cycle runs once on this thread to build the mode
// table and the room responses. Each render starts from
// silence (the processor is prepared again), so one renderer serves many.
class ProgramRenderer
{
public:
    explicit ProgramRenderer(int program, const Overrides& overrides = {});
    ~ProgramRenderer();

    // `seconds` of stereo output of the notes.
    juce::AudioBuffer<float> render(const std::vector<RenderedNote>& notes, double seconds,
                                    int blockSize = presetRenderBlock);

    // The program's exciter is the bow.
    bool bowed() const;

private:
    std::unique_ptr<QorProcessor> processor;
};

// One render with a renderer of its own.
juce::AudioBuffer<float> renderProgram(int program, const std::vector<RenderedNote>& notes, double seconds,
                                       const Overrides& overrides = {});

// A low, a middle and a high note (C2, C4, C6), each soft then loud.
std::vector<RenderedNote> testPhrase();

// One mezzo-forte middle C held for half a second.
RenderedNote mezzoForteNote();

} // namespace qor
