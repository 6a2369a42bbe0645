/*
 * Measures how far a rendered note's pitch lies from its key, in cents, and how much of the sound
 * sits at that pitch. keyPitch renders one note through a ProgramRenderer and takes one second of
 * mono audio, starting once the strike has settled. peakNearKey then evaluates a Hann-windowed
 * spectrum at 241 half-cent steps around the key. Bowed notes also search each half-second and
 * keep whichever cents lie farthest from the key. semitoneSweep repeats this on one renderer for
 * every report note and tallies the notes that fail playsKey.
 */
#include "KeyPitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace qor
{

namespace
{
constexpr double strikeAt = 0.05;     // seconds into the render
constexpr double struckSettled = 0.3; // seconds after the strike
constexpr double bowLocked = 0.5;     // seconds after the strike
// Counted in half cents, so the grid runs from -120 to +120, which is 241 candidate frequencies.
constexpr int searchHalfCents = 120;  // +-60 cents in half cents

struct Peak
{
    double cents = 0.0;
    double amplitude = -1.0; // of a sine
};

// The Hann-windowed spectrum of x on a grid of half cents around the key;
// each bin's phasor turns by a rotation per sample (error far below 1e-9
// over one second).
Peak peakNearKey(const double* x, int n, double key)
{
    std::vector<double> windowed((size_t)n);
    double wsum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // wsum is the window's sum, so 2*|sum|/wsum gives roughly the amplitude A of a sine that
        // falls on a grid bin.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        windowed[(size_t)i] = x[i] * w;
        wsum += w;
    }
    Peak best;
    for (int c2 = -searchHalfCents; c2 <= searchHalfCents; ++c2)
    {
        // c2 is in half cents, so the exponent divides by 2400 rather than 1200: c2 = 120 gives
        // 2^0.05, which is +60 cents.
        const double dw = 2.0 * M_PI * key * std::pow(2.0, c2 / 2400.0) / presetRenderRate;
        const std::complex<double> turn = std::polar(1.0, -dw);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            sum += windowed[(size_t)i] * phasor;
            phasor *= turn;
        }
        const double amplitude = 2.0 * std::abs(sum) / wsum;
        // Because the comparison is strict, the lowest-cents bin wins a tie, and the -1 start lets
        // the first bin always replace it.
        if (amplitude > best.amplitude)
            best = {c2 / 2.0, amplitude};
    }
    return best;
}
} // namespace

KeyPitch keyPitch(ProgramRenderer& renderer, int note, int velocity)
{
    const bool bowed = renderer.bowed();
    // A struck note is measured from 0.35 s and a bowed note from 0.85 s.
    const double from = strikeAt + (bowed ? bowLocked : struckSettled);
    // The note is held until from + 1.1 s and the render stops at from + 1.05 s, so the note is
    // held through the whole analysed second.
    const auto audio = renderer.render({{note, velocity, strikeAt, from - strikeAt + 1.1}}, from + 1.05);
    const int first = (int)(from * presetRenderRate);
    const int n = (int)presetRenderRate;
    std::vector<double> mono((size_t)n);
    double power = 0.0;
    for (int i = 0; i < n; ++i)
    {
        mono[(size_t)i] = 0.5 * ((double)audio.getSample(0, first + i) + audio.getSample(1, first + i));
        power += mono[(size_t)i] * mono[(size_t)i];
    }
    power /= n;

    const double key = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const Peak whole = peakNearKey(mono.data(), n, key);
    KeyPitch pitch;
    pitch.cents = whole.cents;
    for (int half = 0; half < (bowed ? 2 : 0); ++half)
    {
        const Peak part = peakNearKey(mono.data() + half * (n / 2), n / 2, key);
        if (std::abs(part.cents) > std::abs(pitch.cents))
            pitch.cents = part.cents;
    }
    // A sine of amplitude A carries power A²/2, so a pure sine gives share 1, which is 0 dB.
    const double share = power > 0.0 ? 0.5 * whole.amplitude * whole.amplitude / power : 0.0;
    pitch.shareDb = share > 0.0 ? 10.0 * std::log10(share) : -200.0;
    return pitch;
}

Overrides closeMicOnly(Overrides overrides)
{
    // These entries come after the caller's overrides, which ProgramRenderer applies in order, so
    // the zeros win.
    for (const char* mic : {"mic2m", "micAud", "micAmb"})
        overrides.emplace_back(mic, 0.0);
    return overrides;
}

bool playsKey(const KeyPitch& pitch)
{
    return std::abs(pitch.cents) <= pitchLimitCents && pitch.shareDb >= keyShareFloorDb;
}

SemitoneSweep semitoneSweep(ProgramRenderer& close, int velocity)
{
    SemitoneSweep sweep;
    for (int note = firstReportNote; note <= lastReportNote; ++note)
    {
        const KeyPitch k = keyPitch(close, note, velocity);
        sweep.pitch[note - firstReportNote] = k;
        sweep.misses += playsKey(k) ? 0 : 1;
        sweep.worstCents = std::max(sweep.worstCents, std::abs(k.cents));
        // lowestShareDb starts at 0, so the first note sets it outright instead of being compared.
        sweep.lowestShareDb = note == firstReportNote ? k.shareDb : std::min(sweep.lowestShareDb, k.shareDb);
    }
    return sweep;
}

} // namespace qor
