#include "HallImpulse.h"

#include "LcgRandom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>

namespace qor
{

const RoomMic ROOM_MICS[NUM_ROOM_MICS] = {
    // seed, distance, smear, direct, early, tail energy, earlyCount, earlyStart, earlyEnd,
    // tailStart, tailFade, tailSpread, extraDarkness
    {11, 2, false, 0.6, 0.25, 0.15, 10, 0.007, 0.035, 0.012, 0.01, 0.5, 0},
    {23, 10, true, 0.22, 0.2, 0.58, 18, 0.032, 0.11, 0.035, 0.025, 0.8, 0},
    {37, 25, false, 0, 0, 1.0, 0, 0, 0, 0.075, 0.045, 1.0, 0.12},
};

namespace
{

constexpr double twoPi = 6.283185307179586;

// Uniform [0, 1) from two consecutive outputs a then b: b gives the upper 32 of the 53
// bits, the top 21 bits of a the lower 21.
double uniform53(std::mt19937& gen)
{
    const std::uint32_t a = static_cast<std::uint32_t>(gen());
    const std::uint32_t b = static_cast<std::uint32_t>(gen());
    return (b * 2097152.0 + (a >> 11)) / 9007199254740992.0;
}

// Adds value at a sample position given in (whole) samples, when it lies inside.
void addTap(std::vector<float>& v, double position, float value)
{
    if (position >= 0 && position < static_cast<double>(v.size()))
        v[static_cast<std::size_t>(position)] += value;
}

void addDirect(const RoomMic& mic, double fs, std::vector<float>& direct)
{
    if (!(mic.directEnergy > 0))
        return;
    const double i = std::floor((mic.distance / 343) * fs);
    if (mic.smear)
    {
        addTap(direct, i, 0.2f);
        addTap(direct, i + 1, 0.3f);
        addTap(direct, i + 2, 0.3f);
        addTap(direct, i + 3, 0.2f);
    }
    else
    {
        addTap(direct, i, 1.0f);
    }
}

// Reflections past the end land on the last sample. state carries on across channels.
void addEarly(const RoomMic& mic, double fs, std::uint32_t& state, std::vector<float>& early)
{
    const double last = static_cast<double>(early.size() - 1);
    const double span = mic.earlyEnd - mic.earlyStart;
    for (int r = 0; r < mic.earlyCount; ++r)
    {
        const double u1 = lcgNext(state);
        const double u2 = lcgNext(state);
        const double u3 = lcgNext(state);
        const double t = mic.earlyStart + span * std::pow(u1, 1.2);
        const double i = std::min(std::floor(fs * t), last);
        double a = 0.4 + u3;
        if (u2 < 0.5)
            a = -a;
        addTap(early, i, static_cast<float>(a * std::exp(-(t - mic.earlyStart) / (span + 0.001))));
    }
}

// Adds the component, scaled so that its sum of squares equals energy, to out.
void addScaled(const std::vector<float>& component, double energy, std::vector<float>& out)
{
    if (!(energy > 0))
        return;
    double sum = 0.0;
    for (float x : component)
        sum += static_cast<double>(x) * x;
    if (!(sum > 0))
        return;
    const float g = static_cast<float>(std::sqrt(energy / sum));
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] += component[k] * g;
}

} // namespace

void makeHallComponents(const RoomMic& mic, double sampleRate, double seconds, double darkness, int seed,
                        HallComponents& out)
{
    const double fs = sampleRate;
    const double T = seconds;

    // One-pole low-pass coefficients at 400 Hz and 3500 Hz: the three band edges.
    const double cLow = std::exp(-twoPi * 400 / fs);
    const double cHigh = std::exp(-twoPi * 3500 / fs);

    std::mt19937 gen(static_cast<std::mt19937::result_type>(seed));

    const double d = std::min(1.0, darkness + mic.extraDarkness);
    const double tLow = T * (1 + 0.25 * d);
    const double tHigh = T * (1 - 0.8 * d);

    const double length = std::floor(fs * (mic.tailStart + 1.15 * T));
    const std::size_t n = length >= 1 ? static_cast<std::size_t>(length) : 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        out.direct[ch].assign(n, 0.0f);
        out.early[ch].assign(n, 0.0f);
        out.tail[ch].assign(n, 0.0f);
    }

    // Tail: common noise c plus each channel's own, split into three bands that decay
    // at their own rates. Six generator outputs per sample: c, left, right.
    const double tailFirst = std::floor(fs * mic.tailStart);
    if (tailFirst >= 0 && tailFirst < static_cast<double>(n))
    {
        const std::size_t s = static_cast<std::size_t>(tailFirst);
        double y3500[2] = {0.0, 0.0};
        double y400[2] = {0.0, 0.0};
        float* tail[2] = {out.tail[0].data(), out.tail[1].data()};
        for (std::size_t j = s; j < n; ++j)
        {
            const double t = static_cast<double>(j - s) / fs;
            const double fade = 1 - std::exp(-t / mic.tailFade);
            const double c = 2 * uniform53(gen) - 1;
            const double eLow = std::exp(-6.9 * t / tLow);
            const double eMid = std::exp(-6.9 * t / T);
            const double eHigh = std::exp(-6.9 * t / tHigh);
            for (int ch = 0; ch < 2; ++ch)
            {
                const double u = uniform53(gen);
                const double x = mic.tailSpread * (2 * u - 1) + (1 - mic.tailSpread) * c;
                y3500[ch] += (1 - cHigh) * (x - y3500[ch]);
                y400[ch] += (1 - cLow) * (x - y400[ch]);
                tail[ch][j] = static_cast<float>(
                    fade * (eLow * y400[ch] + eMid * (y3500[ch] - y400[ch]) + eHigh * (x - y3500[ch])));
            }
        }
    }

    std::uint32_t state = static_cast<std::uint32_t>(mic.seed);
    addDirect(mic, fs, out.direct[0]);
    addEarly(mic, fs, state, out.early[0]);
    addDirect(mic, fs, out.direct[1]);
    addEarly(mic, fs, state, out.early[1]);
}

void makeHallImpulse(const RoomMic& mic, double sampleRate, double seconds, double darkness,
                     std::vector<float>& left, std::vector<float>& right, int seed)
{
    HallComponents parts;
    makeHallComponents(mic, sampleRate, seconds, darkness, seed, parts);

    std::vector<float>* channels[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<float>& out = *channels[ch];
        out.assign(parts.tail[ch].size(), 0.0f);
        addScaled(parts.direct[ch], mic.directEnergy, out);
        addScaled(parts.early[ch], mic.earlyEnergy, out);
        addScaled(parts.tail[ch], mic.tailEnergy, out);
    }
}

} // namespace qor
