/*
 * Turns the rendered signal and the body signal into the host's output samples. OutputGains keeps
 * six one-pole gains: prepare sets their coefficient and places each at its target, setTargets
 * moves the targets once per block, and each sample steps them. mixOutput uses the dry, body and
 * volume gains to fill a float mix buffer. runOutputStage then reads that buffer together with the
 * hall's wet signal and uses the close, width and pan gains along with the limiter.
 */
#include "OutputStage.h"

#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace qor
{

namespace
{

// Hard clip to -1..1. NaN becomes 0 so that no NaN reaches the host.
double clipUnit(double x)
{
    if (x > 1.0)
        return 1.0;
    if (x < -1.0)
        return -1.0;
    return x == x ? x : 0.0;
}

// Soft saturation that keeps +-1 at +-1: 1.1995375441923508 = 1 / tanh(1.2).
double saturate(double x)
{
    return std::tanh(1.2 * x) * 1.1995375441923508;
}

} // namespace

void OutputGains::prepare(double sampleRate, int body, double bodyMix, double vol, double micClose,
                          double width, double pan)
{
    setTargets(body, bodyMix, vol, micClose, width, pan);
    // At 48 kHz this is 1 - exp(-1/960), about 0.00104, so after 960 steps about 37 % of a jump in
    // the target is still left.
    const double coef = 1 - std::exp(-1 / (0.02 * sampleRate)); // 20 ms
    for (SmoothedGain* g : {&dryGain, &bodyGain, &volumeGain, &closeGain, &widthAmount, &panPosition})
    {
        g->coef = coef;
        g->current = g->target;
    }
}

void OutputGains::setTargets(int body, double bodyMix, double vol, double micClose, double width, double pan)
{
    // Example bodyMix 0.5 with a body: dry 0.725 and body 1.1. Without a body, bodyMix has no
    // effect.
    dryGain.target = body != 0 ? 1 - 0.55 * bodyMix : 1.0;
    bodyGain.target = body != 0 ? 2.2 * bodyMix : 0.0;
    // The square gives unity at vol = 1/sqrt(2), 0.5 at vol 0.5 and 2 at vol 1.
    volumeGain.target = 2 * vol * vol;
    closeGain.target = 2 * micClose * micClose;
    widthAmount.target = 2 * width;
    // pan 0.5 gives 0, the centre.
    panPosition.target = 2 * pan - 1;
}

void mixOutput(OutputGains& gains, const double* renderLeft, const double* renderRight,
               const double* bodyLeft, const double* bodyRight, float* mixLeft, float* mixRight, int n)
{
    for (int j = 0; j < n; ++j)
    {
        const double dry = gains.dryGain.step();
        const double body = gains.bodyGain.step();
        const double volume = gains.volumeGain.step();
        mixLeft[j] = static_cast<float>((renderLeft[j] * dry + bodyLeft[j] * body) * volume);
        mixRight[j] = static_cast<float>((renderRight[j] * dry + bodyRight[j] * body) * volume);
    }
}

void applyWidth(double w, double& left, double& right)
{
    const double l = left, r = right;
    // w = 1 gives l and r unchanged, w = 0 gives (l + r) / 2 on both, and w = 2 gives left = 1.5 l
    // - 0.5 r.
    left = l * (1 + w) / 2 + r * (1 - w) / 2;
    right = r * (1 + w) / 2 + l * (1 - w) / 2;
}

void applyPan(double p, double& left, double& right)
{
    // At p = 0 the angle is a quarter turn, so both channels pass unchanged. At p = -1 left
    // becomes left + right and right becomes 0.
    if (p <= 0)
    {
        const double a = (p + 1) * HALF_PI;
        left = left + std::cos(a) * right;
        right = std::sin(a) * right;
    }
    else
    {
        const double a = p * HALF_PI;
        right = right + std::sin(a) * left;
        left = std::cos(a) * left;
    }
}

void runOutputStage(OutputGains& gains, OutputLimiter& limiter, const float* mixLeft, const float* mixRight,
                    const float* wetLeft, const float* wetRight, float* outLeft, float* outRight, int t,
                    int n, double& blockPeak)
{
    for (int j = 0; j < n; ++j)
    {
        const double close = gains.closeGain.step();
        double left = mixLeft[j] * close + (wetLeft != nullptr ? wetLeft[j] : 0.0f);
        double right = mixRight[j] * close + (wetRight != nullptr ? wetRight[j] : 0.0f);

        // The larger peak of the two channels sets one gain for both, so the balance between
        // channels is kept. The limiter sees the signal before width and pan.
        const double gain = limiter.nextGain(limiter.targetFactor(std::max(std::abs(left), std::abs(right))));
        left *= gain;
        right *= gain;

        // Width and pan can add one channel to the other (a hard pan sums both),
        // so the clip and the saturation come after them: they bound the output.
        const double w = gains.widthAmount.step();
        const double p = gains.panPosition.step();
        applyWidth(w, left, right);
        applyPan(p, left, right);
        left = saturate(clipUnit(left));
        right = saturate(clipUnit(right));

        // t offsets only the host buffers, so sub-blocks fill one host buffer while the mix and
        // wet buffers start at 0 for each sub-block.
        outLeft[t + j] = static_cast<float>(left);
        if (outRight != nullptr)
            outRight[t + j] = static_cast<float>(right);
        // Only raised, never lowered: the caller resets blockPeak.
        blockPeak = std::max({blockPeak, std::abs(left), std::abs(right)});
    }
}

} // namespace qor
