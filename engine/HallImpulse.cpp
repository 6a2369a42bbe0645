#include "HallImpulse.h"

#include "LcgRandom.h"
#include "MathConstants.h"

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

// Uniform [0, 1) from two consecutive outputs a then b: b gives the upper 32 of the 53
// bits, the top 21 bits of a the lower 21.
double uniform53(std::mt19937& gen)
{
    const std::uint32_t a = static_cast<std::uint32_t>(gen());
    const std::uint32_t b = static_cast<std::uint32_t>(gen());
    return (b * 2097152.0 + (a >> 11)) / 9007199254740992.0;
}

// Adds value at a sample position given in (whole) samples, when it lies before length;
// taps stay in index order and a tap on a touched sample adds to it in float.
void addTap(std::vector<HallTap>& taps, std::size_t length, double position, float value)
{
    if (!(position >= 0 && position < static_cast<double>(length)))
        return;
    const std::size_t i = static_cast<std::size_t>(position);
    auto at = std::lower_bound(taps.begin(), taps.end(), i,
                               [](const HallTap& tap, std::size_t index) { return tap.index < index; });
    if (at != taps.end() && at->index == i)
        at->value += value;
    else
        taps.insert(at, {i, value});
}

void addDirect(const RoomMic& mic, double fs, std::size_t length, std::vector<HallTap>& direct)
{
    if (!(mic.directEnergy > 0))
        return;
    const double i = std::floor((mic.distance / 343) * fs);
    if (mic.smear)
    {
        addTap(direct, length, i, 0.2f);
        addTap(direct, length, i + 1, 0.3f);
        addTap(direct, length, i + 2, 0.3f);
        addTap(direct, length, i + 3, 0.2f);
    }
    else
    {
        addTap(direct, length, i, 1.0f);
    }
}

// Reflections past the end land on the last sample. state carries on across channels.
void addEarly(const RoomMic& mic, double fs, std::size_t length, std::uint32_t& state,
              std::vector<HallTap>& early)
{
    const double last = static_cast<double>(length - 1);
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
        addTap(early, length, i, static_cast<float>(a * std::exp(-(t - mic.earlyStart) / (span + 0.001))));
    }
}

// Float factor that gives a component with sum of squares sumSquares the given energy;
// 0 when the component is left out (no energy or no signal).
float energyGain(double energy, double sumSquares)
{
    if (!(energy > 0) || !(sumSquares > 0))
        return 0.0f;
    return static_cast<float>(std::sqrt(energy / sumSquares));
}

// Sum of squares in double, in index order. Zero samples add nothing, so the sparse
// components give the sums of their full arrays.
double sumSquares(const std::vector<HallTap>& taps)
{
    double sum = 0.0;
    for (const HallTap& tap : taps)
        sum += static_cast<double>(tap.value) * tap.value;
    return sum;
}

double sumSquares(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return sum;
}

float tapAt(const std::vector<HallTap>& taps, std::size_t index)
{
    for (const HallTap& tap : taps)
        if (tap.index == index)
            return tap.value;
    return 0.0f;
}

// Turns the channel's tail, held in samples, into the channel: every sample becomes
// ((0 + direct * gd) + early * ge) + tail * gt in float, a term only when its component
// is added (gain > 0). Direct and early are zero outside their taps, where adding them
// changes nothing.
void mixChannel(std::vector<float>& samples, const std::vector<HallTap>& direct, float gd,
                const std::vector<HallTap>& early, float ge, float gt)
{
    std::vector<HallTap> sparse; // the tail's value at each tap position, then the result there
    for (const auto* taps : {&direct, &early})
        for (const HallTap& tap : *taps)
            sparse.push_back({tap.index, samples[tap.index]});

    for (HallTap& at : sparse)
    {
        float v = 0.0f;
        if (gd > 0.0f)
            v += tapAt(direct, at.index) * gd;
        if (ge > 0.0f)
            v += tapAt(early, at.index) * ge;
        if (gt > 0.0f)
            v += at.value * gt;
        at.value = v;
    }

    if (gt > 0.0f)
        for (float& x : samples)
            x = 0.0f + x * gt;
    else
        std::fill(samples.begin(), samples.end(), 0.0f);

    for (const HallTap& at : sparse)
        samples[at.index] = at.value;
}

} // namespace

void makeHallComponents(const RoomMic& mic, double sampleRate, double seconds, double darkness, int seed,
                        HallComponents& out)
{
    const double fs = sampleRate;
    const double T = seconds;

    // One-pole low-pass coefficients at 400 Hz and 3500 Hz: the three band edges.
    const double cLow = std::exp(-TWO_PI * 400 / fs);
    const double cHigh = std::exp(-TWO_PI * 3500 / fs);

    std::mt19937 gen(static_cast<std::mt19937::result_type>(seed));

    const double d = std::min(1.0, darkness + mic.extraDarkness);
    const double tLow = T * (1 + 0.25 * d);
    const double tHigh = T * (1 - 0.8 * d);

    const double length = std::floor(fs * (mic.tailStart + 1.15 * T));
    const std::size_t n = length >= 1 ? static_cast<std::size_t>(length) : 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        out.tail[ch].assign(n, 0.0f);
        out.direct[ch].clear();
        out.early[ch].clear();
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
            // exp(-6.9) is about 0.001: each band falls by about 60 dB over its decay
            // time. 6.9 rather than ln(1000) = 6.9078 is part of the room's sound.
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
    addDirect(mic, fs, n, out.direct[0]);
    addEarly(mic, fs, n, state, out.early[0]);
    addDirect(mic, fs, n, out.direct[1]);
    addEarly(mic, fs, n, state, out.early[1]);
}

void makeHallImpulse(const RoomMic& mic, double sampleRate, double seconds, double darkness,
                     std::vector<float>& left, std::vector<float>& right, int seed)
{
    // The tails are built in the caller's vectors and turned into the result in place.
    HallComponents parts;
    parts.tail[0].swap(left);
    parts.tail[1].swap(right);
    makeHallComponents(mic, sampleRate, seconds, darkness, seed, parts);

    for (int ch = 0; ch < 2; ++ch)
    {
        const float gd = energyGain(mic.directEnergy, sumSquares(parts.direct[ch]));
        const float ge = energyGain(mic.earlyEnergy, sumSquares(parts.early[ch]));
        const float gt = energyGain(mic.tailEnergy, sumSquares(parts.tail[ch]));
        mixChannel(parts.tail[ch], parts.direct[ch], gd, parts.early[ch], ge, gt);
    }
    left.swap(parts.tail[0]);
    right.swap(parts.tail[1]);
}

bool sumHallResponses(const std::array<std::vector<float>, 2 * NUM_ROOM_MICS>& responses,
                      const float gains[NUM_ROOM_MICS], std::vector<float>& left, std::vector<float>& right)
{
    bool anyOn = false;
    size_t length = 1;
    for (int i = 0; i < NUM_ROOM_MICS; ++i)
        if (gains[i] >= activeMicGain)
        {
            anyOn = true;
            length = std::max(length, responses[(size_t)(2 * i)].size());
        }
    if (!anyOn)
        return false;

    left.assign(length, 0.0f);
    right.assign(length, 0.0f);
    std::vector<float>* sum[2] = {&left, &right};
    for (int i = 0; i < NUM_ROOM_MICS; ++i)
    {
        if (!(gains[i] >= activeMicGain))
            continue;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& r = responses[(size_t)(2 * i + ch)];
            auto& s = *sum[ch];
            for (size_t j = 0; j < r.size(); ++j)
                s[j] += gains[i] * r[j];
        }
    }
    return true;
}

} // namespace qor
