#include "SoundReport.h"

#include "PresetRender.h"

#include <cmath>

namespace qor
{

namespace
{
double energy(const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* x = audio.getReadPointer(ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double)x[i] * x[i];
    }
    return sum;
}
} // namespace

double chordAgainstSum(int program, const Overrides& overrides)
{
    constexpr double seconds = 2.05;
    const int notes[] = {60, 64, 67, 72};
    std::vector<RenderedNote> chord;
    for (int note : notes)
        chord.push_back({note, 80, 0.05, 1.5});
    const auto together = renderProgram(program, chord, seconds, overrides);

    juce::AudioBuffer<float> sum(2, together.getNumSamples());
    sum.clear();
    for (const auto& note : chord)
    {
        const auto alone = renderProgram(program, {note}, seconds, overrides);
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom(ch, 0, alone, ch, 0, alone.getNumSamples());
    }
    const double a = energy(together), b = energy(sum);
    return b > 0.0 && a > 0.0 ? 10.0 * std::log10(a / b) : (a == b ? 0.0 : -200.0);
}

} // namespace qor
