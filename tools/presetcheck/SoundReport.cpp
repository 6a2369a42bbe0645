#include "SoundReport.h"

#include "PresetRender.h"

#include <cmath>
#include <vector>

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

KeyPitch keyPitch(int program, int note, const Overrides& overrides)
{
    const double start = 0.05;
    const auto audio = renderProgram(program, {{note, 80, start, 1.5}}, start + 1.35, overrides);
    const int from = (int) ((start + 0.3) * presetRenderRate);
    const int n = (int) presetRenderRate;
    std::vector<double> x((size_t) n);
    double wsum = 0.0, power = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = 0.5 * ((double) audio.getSample(0, from + i) + audio.getSample(1, from + i));
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n); // Hann
        x[(size_t) i] = s * w;
        wsum += w;
        power += s * s;
    }
    power /= n;

    // The windowed spectrum on a grid of half cents around the key.
    const double key = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    KeyPitch best;
    double bestAmp = -1.0;
    for (int c2 = -120; c2 <= 120; ++c2)
    {
        const double dw = 2.0 * M_PI * key * std::pow(2.0, c2 / 2400.0) / presetRenderRate;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            re += x[(size_t) i] * std::cos(dw * i);
            im -= x[(size_t) i] * std::sin(dw * i);
        }
        const double amp = 2.0 * std::sqrt(re * re + im * im) / wsum; // a sine's amplitude
        if (amp > bestAmp)
        {
            bestAmp = amp;
            best.cents = c2 / 2.0;
        }
    }
    const double share = power > 0.0 ? 0.5 * bestAmp * bestAmp / power : 0.0;
    best.shareDb = share > 0.0 ? 10.0 * std::log10(share) : -200.0;
    return best;
}

} // namespace qor
