#include "OutputLimiter.h"

#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace qor
{

namespace
{

// Output level in dB of the knee at a distance a above the threshold; -1000 where the
// knee's level is not positive.
double kneeOutDb(double threshold, double k, double a)
{
    const double v = threshold + (1 - std::exp(-k * a)) / k;
    return v > 0.0 ? 20 * std::log10(v) : -1000.0;
}

} // namespace

void OutputLimiter::design(double sampleRate)
{
    threshold = 0.251188643150958; // 10^(-12/20)
    slope = 1.0 / 6.0;
    thresholdDb = -12.0;
    kneeDb = 8.0;
    kneeTopDb = -4.0;
    kneeTop = 0.6309573444801932; // 10^(-4/20)

    // The knee constant k makes the knee's slope at kneeTop (dB per dB, measured over
    // +0.1 %) equal the 6:1 line's; the slope falls as k grows. Bisection in log space.
    const double a1 = 0.3803996586737154;  // 1.001 * kneeTop - threshold
    const double a0 = 0.37976870132923524; // kneeTop - threshold
    double lo = 0.1, hi = 10000.0, k = 5.0;
    for (int step = 0; step < 15; ++step)
    {
        const double s = (kneeOutDb(threshold, k, a1) - kneeOutDb(threshold, k, a0)) / 0.008681549586372128;
        if (s < 1.0 / 6.0)
            hi = k;
        else
            lo = k;
        k = std::sqrt(lo * hi);
    }
    kneeCurve = k;
    kneeTopOutDb = kneeOutDb(threshold, k, a0);

    // kneeTopOutDb + 2/3 dB is the limited level of a 0 dBFS input.
    makeup = std::pow(std::pow(10.0, (kneeTopOutDb + 2.0 / 3.0) / 20), -0.6);

    attackCoef = 1 - std::exp(-1 / (0.002 * sampleRate)); // 2 ms
    releaseCoef = 1 - std::exp(-1 / (0.25 * sampleRate)); // 250 ms
    gainState = 1.0;
}

double OutputLimiter::targetFactor(double level) const
{
    if (level <= 1e-4)
        return 1.0;

    double g;
    if (level < threshold)
        g = level;
    else if (level < kneeTop)
        g = threshold + (1 - std::exp(-kneeCurve * (level - threshold))) / kneeCurve;
    else
        g = std::pow(10.0, ((20 * std::log10(level) - kneeTopDb) * slope + kneeTopOutDb) / 20);

    const double factor = std::min(g / level, 1.0);
    // An infinite or NaN level would leave NaN here and poison gainState for good.
    return std::isnan(factor) ? 0.0 : factor;
}

double OutputLimiter::nextGain(double target)
{
    const double s = std::asin(target) / HALF_PI;
    gainState += (s - gainState) * (gainState > s ? attackCoef : releaseCoef);
    return std::sin(gainState * HALF_PI) * makeup;
}

} // namespace qor
