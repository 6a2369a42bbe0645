#include "BodyBank.h"

#include "BodySpecs.h"
#include "LcgRandom.h"
#include "MathConstants.h"

#include <cmath>
#include <cstdint>

namespace qor
{

int bodyResonances(int type, BodyResonance (&out)[MAX_BODY_FILTERS])
{
    const int t = (type >= 0 && type < NUM_BODIES) ? type : 0;
    if (t == 0)
        return 0;

    const BodySpec& row = BODIES[t];
    int n = 0;
    if (row.formant > 0.0)
        out[n++] = {row.formant, 5.0, 1.6};

    std::uint32_t s = 101u * static_cast<std::uint32_t>(row.seed) + 7u;
    for (int k = 0; k < row.count && n < MAX_BODY_FILTERS; ++k)
    {
        const double u1 = lcgNext(s);
        const double u2 = lcgNext(s);
        const double u3 = lcgNext(s);
        out[n++] = {row.fLow * std::pow(row.fHigh / row.fLow, (k + 0.2 + 0.6 * u1) / row.count),
                    row.q * (0.6 + 0.8 * u2), 0.5 + 0.7 * u3};
    }
    return n;
}

void designBody(BodyBank& bank, int type, double sampleRate)
{
    bank.type = type;
    bank.count = 0;

    BodyResonance res[MAX_BODY_FILTERS];
    const int n = bodyResonances(type, res);
    if (n == 0)
        return;

    const int t = type; // bodyResonances returned resonances, so type is a row of BODIES
    const double scale = 0.9 * std::sqrt(BODIES[t].q / n);

    for (int i = 0; i < n; ++i)
    {
        BodyFilter& f = bank.filters[i];
        f = BodyFilter{};
        const double x = res[i].frequency / (sampleRate / 2);
        if (x > 0.0 && x < 1.0)
        {
            // Band-pass with constant 0 dB peak gain (Audio EQ Cookbook).
            const double w = PI * x;
            const double alpha = std::sin(w) / (2 * res[i].q);
            const double a = 1 + alpha;
            f.b0 = alpha / a;
            f.b1 = 0.0;
            f.b2 = -alpha / a;
            f.a1 = -2 * std::cos(w) / a;
            f.a2 = (1 - alpha) / a;
        }
        f.gain = res[i].rawGain * scale;
    }
    bank.count = n;
}

// One channel of one resonance over n samples, its output times its gain added to out.
static void filterInto(const BodyFilter& f, double& z1, double& z2, const double* in, double* out, int n)
{
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2, g = f.gain;
    double s1 = z1, s2 = z2;
    for (int j = 0; j < n; ++j)
    {
        const double x = in[j];
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        out[j] += g * y;
    }
    z1 = s1;
    z2 = s2;
}

void runBody(BodyBank& bank, int body, const SmoothedGain& bodyGain, const double* renderLeft,
             const double* renderRight, double* bodyLeft, double* bodyRight, int n)
{
    for (int j = 0; j < n; ++j)
    {
        bodyLeft[j] = 0.0;
        bodyRight[j] = 0.0;
    }

    // With no body chosen the filters run on until its gain has faded: while
    // the gain still moves (by 1e-7 or more) or is above 1e-6. The >= and the
    // > are each as meant: either changed moves the block in which a faded
    // body stops, and so the sound.
    const bool audible =
        body != 0 || std::abs(bodyGain.target - bodyGain.current) >= 1e-7 || bodyGain.current > 1e-6;
    if (bank.count <= 0 || !audible)
        return;

    for (int i = 0; i < bank.count; ++i)
    {
        BodyFilter& f = bank.filters[i];
        filterInto(f, f.zL1, f.zL2, renderLeft, bodyLeft, n);
        filterInto(f, f.zR1, f.zR2, renderRight, bodyRight, n);
    }
}

} // namespace qor
