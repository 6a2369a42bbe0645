/*
 * Renders a factory program and reduces the audio to a few figures: a chord's energy against the
 * sum of its notes, the phrase's loudness and peak, the soft-to-loud loudness span, and pitch per
 * octave. programSound takes pitch from a close-mic renderer, then reuses one renderer for the
 * other three, since each render starts from silence.
 */
#include "SoundReport.h"

#include "Loudness.h"

#include <cmath>
#include <vector>

namespace qor
{

namespace
{
// Sum of squared samples over every channel, accumulated in double.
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

double db(double linear)
{
    // Amplitude to dB; anything at or below 1e-10 is pinned to -200 so log10 never sees zero.
    return linear > 1e-10 ? 20.0 * std::log10(linear) : -200.0;
}

const int chordNotes[] = {60, 64, 67, 72};
} // namespace

double chordAgainstSum(ProgramRenderer& renderer)
{
    constexpr double seconds = 2.05;
    std::vector<RenderedNote> chord;
    for (int note : chordNotes)
        chord.push_back({note, 80, 0.05, 1.5});
    const auto together = renderer.render(chord, seconds);

    // Two channels, sized to the chord render; each lone note's render is added sample for sample.
    juce::AudioBuffer<float> sum(2, together.getNumSamples());
    sum.clear();
    for (const auto& note : chord)
    {
        const auto alone = renderer.render({note}, seconds);
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom(ch, 0, alone, ch, 0, alone.getNumSamples());
    }
    const double a = energy(together), b = energy(sum);
    // Energy ratio in dB; if either side is silent, both silent gives 0 and otherwise -200.
    return b > 0.0 && a > 0.0 ? 10.0 * std::log10(a / b) : (a == b ? 0.0 : -200.0);
}

double chordAgainstSum(int program, const Overrides& overrides)
{
    ProgramRenderer renderer(program, overrides);
    return chordAgainstSum(renderer);
}

std::vector<RenderedNote> levelPhrase()
{
    std::vector<RenderedNote> notes;
    // Each velocity takes four seconds: C2, C4 and C6 at t, t+1 and t+2, then the chord at t+3, so
    // the last chord starts at 11.1 s.
    double t = 0.1;
    for (int velocity : {40, 80, 120})
    {
        for (int note : {36, 60, 84})
        {
            notes.push_back({note, velocity, t, 0.6});
            t += 1.0;
        }
        for (int note : chordNotes)
            notes.push_back({note, velocity, t, 0.6});
        t += 1.0;
    }
    return notes;
}

PhraseLevels phraseLevels(ProgramRenderer& renderer)
{
    const auto phrase = levelPhrase();
    // The last chord ends at 11.7 s, plus 2 s of tail, giving a 13.7 s render.
    const auto audio = renderer.render(phrase, phrase.back().start + phrase.back().length + 2.0);
    const auto levels = measureLevels(audio, 0, audio.getNumSamples());
    return {levels.integrated, db(levels.peak)};
}

double velocityRange(ProgramRenderer& renderer)
{
    double loudness[2];
    const int velocities[] = {20, 120};
    for (int v = 0; v < 2; ++v)
    {
        const auto audio = renderer.render({{60, velocities[v], 0.05, 1.0}}, 1.5);
        loudness[v] = measureLevels(audio, 0, audio.getNumSamples()).loudness;
    }
    // Loud minus soft, so it is positive when velocity 120 is louder.
    return loudness[1] - loudness[0];
}

namespace
{
ProgramSound pitchPerOctave(ProgramRenderer& renderer)
{
    ProgramSound sound;
    for (int o = 0; o < reportOctaves; ++o)
        sound.pitch[o] = keyPitch(renderer, octaveNote(o));
    return sound;
}
} // namespace

ProgramSound programPitch(int program, const Overrides& overrides)
{
    ProgramRenderer close(program, closeMicOnly(overrides));
    return pitchPerOctave(close);
}

ProgramSound programSound(int program, const Overrides& overrides)
{
    ProgramSound sound = programPitch(program, overrides);
    ProgramRenderer renderer(program, overrides);
    sound.chord = chordAgainstSum(renderer);
    sound.phrase = phraseLevels(renderer);
    sound.velocityRange = velocityRange(renderer);
    return sound;
}

} // namespace qor
