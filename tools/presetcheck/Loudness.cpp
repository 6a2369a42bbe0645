#include "Loudness.h"

#include <cmath>
#include <vector>

namespace qor
{

namespace
{
// A biquad in direct form I, coefficients normalised to a0 = 1.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two K-weighting stages at 48 kHz: a high shelf for the head, then the
// revised low-frequency B-curve high-pass.
std::vector<double> kWeightedSquares(const float* x, int n)
{
    Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    std::vector<double> squares((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double y = highPass(shelf((double) x[i]));
        squares[(size_t) i] = y * y;
    }
    return squares;
}

double toDb(double power)
{
    return power > 1e-20 ? 10.0 * std::log10(power) : -200.0;
}

// The loudest window of K-weighted power, in LUFS; a passage shorter than one
// window counts as one window.
double windowMaximum(const std::vector<double>& weighted, int window, int hop)
{
    const int n = (int) weighted.size();
    double best = 0.0;
    for (int s = 0; s == 0 || s + window <= n; s += hop)
    {
        const int e = std::min(n, s + window);
        double sum = 0.0;
        for (int i = s; i < e; ++i)
            sum += weighted[(size_t) i];
        best = std::max(best, sum / window);
    }
    return best > 0.0 ? -0.691 + toDb(best) : -200.0;
}

// Gated loudness: the mean power of the 400 ms blocks (100 ms apart) above
// -70 LUFS and above 10 LU under the mean of those.
double gatedLoudness(const std::vector<double>& weighted)
{
    constexpr int window = 19200, hop = 4800;
    std::vector<double> blocks;
    for (size_t s = 0; s + window <= weighted.size(); s += hop)
    {
        double sum = 0.0;
        for (size_t i = s; i < s + window; ++i)
            sum += weighted[i];
        blocks.push_back(sum / window);
    }
    const auto meanAbove = [&](double lufs)
    {
        const double floor = std::pow(10.0, (lufs + 0.691) / 10.0);
        double sum = 0.0;
        int count = 0;
        for (const double z : blocks)
            if (z > floor)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double ungated = meanAbove(-70.0);
    if (ungated <= 0.0)
        return -200.0;
    const double gated = meanAbove(-0.691 + toDb(ungated) - 10.0);
    return gated > 0.0 ? -0.691 + toDb(gated) : -200.0;
}
} // namespace

Levels measureLevels(const juce::AudioBuffer<float>& buffer, int start, int end)
{
    Levels levels;
    start = juce::jlimit(0, buffer.getNumSamples(), start);
    end = juce::jlimit(start, buffer.getNumSamples(), end);
    const int n = end - start;
    if (n == 0)
        return levels;

    double sumSquares = 0.0;
    std::vector<double> weighted((size_t) n, 0.0);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer(ch, start);
        for (int i = 0; i < n; ++i)
        {
            levels.peak = std::max(levels.peak, (double) std::abs(x[i]));
            sumSquares += (double) x[i] * x[i];
        }
        const auto squares = kWeightedSquares(x, n);
        for (int i = 0; i < n; ++i)
            weighted[(size_t) i] += squares[(size_t) i];
    }
    levels.rmsDb = toDb(sumSquares / ((double) n * buffer.getNumChannels()));

    levels.loudness = windowMaximum(weighted, 19200, 4800);      // 400 ms windows, 100 ms apart
    levels.strikeLoudness = windowMaximum(weighted, 4800, 1200); // 100 ms windows, 25 ms apart
    levels.integrated = gatedLoudness(weighted);
    return levels;
}

} // namespace qor
