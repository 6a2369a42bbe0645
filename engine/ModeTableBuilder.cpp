/*
 * Builds a mode table from its inputs. build clears the per-slot arrays, clamps geometry, strike
 * position and shape, and lets one shape builder fill natural frequencies, damping terms, used
 * flags and gains and return a free reference. It then tilts and normalises the gains and turns
 * frequencies into ratios. degree fills the four slots of one degree so that their gains carry
 * given second moments. strangeness and kochIteration map geometry to single values.
 */
#include "ShapeBuilder.h"

#include "NoteMath.h"
#include "ObjectCatalogue.h"

#include <algorithm>
#include <cmath>

namespace qor
{

namespace
{
// Clamp to 0..1 that also maps NaN to 0, so no later floor-to-index sees it.
double clampUnit(double x)
{
    // A comparison with NaN is false, so NaN takes the final branch: 1.7 gives 1 and -0.2 gives 0.
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
}

// The object's strangeness at geometry g, 0 (ordinary) to 1: the sphere and
// the ball grow strange above three dimensions.
double strangeness(int shape, double g)
{
    switch (shape)
    {
    case Shape::sphere:
    case Shape::ball:
        // A knob value of 3 gives 0, 4.5 gives 0.5, and 6 or more gives 1.
        return std::clamp((SHAPES[shape].geoValue(g) - 3.0) / 3.0, 0.0, 1.0);
    case Shape::torus:
        return 0.0;
    case Shape::klein:
        return 1.0;
    case Shape::mobius:
        return 0.6;
    case Shape::koch:
        return 0.25 * kochIteration(g);
    case Shape::bolza:
        return 1.0;
    default:
        // Geometry 0.6 gives 0.4.
        return std::clamp(1.0 - g, 0.0, 1.0);
    }
}
} // namespace

int kochIteration(double g)
{
    // Clamping first keeps NaN out of the rounding, which is floor(x + 0.5).
    return rounded(SHAPES[Shape::koch].geoValue(clampUnit(g)));
}

void ShapeBuilder::clearW()
{
    // Every slot starts unused with nat 1 and zero gains. Slots a shape builder leaves alone are
    // skipped below and come out with ratio 1 and zero gains.
    std::fill(std::begin(W.nat), std::end(W.nat), 1.0);
    std::fill(std::begin(W.lam), std::end(W.lam), 0.0);
    std::fill(std::begin(W.gi), std::end(W.gi), 0.0);
    std::fill(std::begin(W.gl), std::end(W.gl), 0.0);
    std::fill(std::begin(W.gr), std::end(W.gr), 0.0);
    std::fill(std::begin(W.ok), std::end(W.ok), std::uint8_t{0});
}

void ShapeBuilder::build(const ModeTableInputs& in, ModeTable& out)
{
    // Must run before the shape builder, which may fill only its first slots.
    clearW();
    const double g = clampUnit(in.geometry);
    const double p = clampUnit(in.strikePosition);
    const int shape = std::clamp(in.shape, 0, NUM_SHAPES - 1);

    double freeRef = 1.0;
    switch (shape)
    {
    case Shape::sphere:
        freeRef = buildSphere(g, p);
        break;
    case Shape::ball:
        freeRef = buildBall(g, p);
        break;
    case Shape::torus:
        freeRef = buildTorus(g, p);
        break;
    case Shape::klein:
        freeRef = buildKlein(g, p);
        break;
    case Shape::mobius:
        freeRef = buildMobius(g, p);
        break;
    case Shape::koch:
        freeRef = buildKoch(g, p);
        break;
    case Shape::bolza:
        freeRef = buildBolza(g, p);
        break;
    default:
        freeRef = buildCantor(g, p);
        break;
    }

    // Lowest natural frequency of the used slots: the tilt's reference.
    bool found = false;
    // lo is the smallest nat over the used slots; with none used, or an infinite minimum, it falls
    // back to 1.
    double lo = 0.0;
    for (int k = 0; k < M; ++k)
        if (W.ok[k] != 0 && (!found || W.nat[k] < lo))
        {
            lo = W.nat[k];
            found = true;
        }
    if (!found || !std::isfinite(lo))
        lo = 1.0;

    // Tune on: ratios over lo first; the lowest sounding slot after the
    // detuning is then moved onto the note, below.
    const double ref = in.tune ? lo : freeRef;
    // Strike-width damping exp(-lam rho^2 / 4); detunes as fractions of the
    // ratio (grain in cents, 0.6931 per octave: ln 2 to four figures, as the
    // page's builder writes it, so both build the same table).
    const double q = 0.25 * in.strikeWidth * in.strikeWidth;
    const double dI = in.imperfection * 0.02;
    // Grain 12 gives 12 / 1200 * 0.6931, about 0.0069 per unit of the slot's detune.
    const double dG = in.grain / 1200.0 * 0.6931;

    double e = 0.0;
    double ratio[M];
    double lowest = 0.0, lowestSounding = 0.0;
    for (int k = 0; k < M; ++k)
    {
        ratio[k] = 1.0;
        if (W.ok[k] == 0)
            continue;
        // Tilt: with brightness 1, a slot at twice lo keeps half its gain.
        W.gi[k] = W.gi[k] * std::exp(-W.lam[k] * q) * std::pow(W.nat[k] / lo, -in.brightness);
        ratio[k] = (W.nat[k] / ref) * (1.0 + dI * det[k]) * (1.0 + dG * gdet[k]);
        e += W.gi[k] * W.gi[k];
        // Zero marks "not yet set" for both minima.
        if (lowest == 0.0 || ratio[k] < lowest)
            lowest = ratio[k];
        if (W.gi[k] != 0.0 && (lowestSounding == 0.0 || ratio[k] < lowestSounding))
            lowestSounding = ratio[k];
    }
    // The struck slot of lowest detuned frequency lands on the note (any used
    // slot when none is struck).
    const double tuneTo = lowestSounding > 0.0 ? lowestSounding : lowest;
    // With tuneTo 1.02, each used ratio is divided by 1.02, so that slot gets ratio 1.
    const bool retune = in.tune && tuneTo > 0.0 && std::isfinite(tuneTo);
    for (int k = 0; k < M; ++k)
        out.ratio[k] = static_cast<float>(retune && W.ok[k] != 0 ? ratio[k] / tuneTo : ratio[k]);
    // Gains 3 and 4 give e = 25 and gsc = 0.2, so the scaled gains are 0.6 and 0.8, with squares
    // summing to 1.
    const double gsc = e > 0.0 ? 1.0 / std::sqrt(e) : 0.0; // unit strike energy

    double eo = 0.0;
    for (int k = 0; k < M; ++k)
        eo += 0.5 * W.gi[k] * W.gi[k] * gsc * gsc * (W.gl[k] * W.gl[k] + W.gr[k] * W.gr[k]);
    // eo is quadratic in gl and gr, so scaling both by osc makes the scaled energy 0.16^2 =
    // 0.0256.
    const double osc = eo > 0.0 ? 0.16 / std::sqrt(eo) : 0.0; // pickup energy 0.16^2

    for (int k = 0; k < M; ++k)
    {
        out.strikeGain[k] = static_cast<float>(W.gi[k] * gsc);
        out.leftGain[k] = static_cast<float>(W.gl[k] * osc);
        out.rightGain[k] = static_cast<float>(W.gr[k] * osc);
    }
    // This is 1 when tuning is on; otherwise it is lo over the shape's free reference.
    out.pitch = lo / ref;
    out.strange = strangeness(shape, g);
}

// Slot j of the degree gets weight sqrt(clamp(mult - j, 0, 1)). For example, mult 2.5 gives 1, 1,
// 0.707 and 0.
void ShapeBuilder::degree(int d, double nat, double lam, double mult, double Kpp, double KqqL, double KpqL,
                          double KqqR, double KpqR)
{
    const int base = 4 * d;
    const bool used = mult > 1e-9;
    for (int j = 0; j < K; ++j)
    {
        W.nat[base + j] = nat;
        W.lam[base + j] = lam;
        W.ok[base + j] = used ? 1 : 0;
    }
    // Slots stay marked used even when the strike term is negligible, so they keep their frequency
    // with zero gains.
    if (!used || !(Kpp > 1e-14))
        return;

    double a[K], c[K], c2[K];
    for (int j = 0; j < K; ++j)
    {
        const double w = std::sqrt(std::clamp(mult - j, 0.0, 1.0));
        a[j] = w * ra[base + j];
        c[j] = w * rc[base + j];
        c2[j] = w * rc2[base + j];
    }

    double aa = 0.0;
    for (int j = 0; j < K; ++j)
        aa += a[j] * a[j];
    const double an = std::sqrt(aa);
    // Normalises a to unit length, so the strike gains' squares sum to Kpp.
    for (int j = 0; j < K; ++j)
        a[j] /= an;

    double ca = 0.0, c2a = 0.0;
    for (int j = 0; j < K; ++j)
    {
        ca += c[j] * a[j];
        c2a += c2[j] * a[j];
    }
    double cc = 0.0, c2c2 = 0.0;
    for (int j = 0; j < K; ++j)
    {
        // Removes the a component, so c and c2 are orthogonal to a.
        c[j] -= ca * a[j];
        c2[j] -= c2a * a[j];
        cc += c[j] * c[j];
        c2c2 += c2[j] * c2[j];
    }

    const double cs = std::sqrt(std::clamp(mult - 1.0, 0.0, 1.0));
    // Scales c to length cs; near-parallel vectors give 0.
    const double nc = cc > 1e-12 ? cs / std::sqrt(cc) : 0.0;
    const double nc2 = c2c2 > 1e-12 ? cs / std::sqrt(c2c2) : 0.0;

    const double Ain = std::sqrt(Kpp);
    const double AL = std::sqrt(std::max(KqqL, 0.0));
    const double AR = std::sqrt(std::max(KqqR, 0.0));

    // The correlation is clamped to -1..1, so SL and SR stay real.
    const double RL = AL > 1e-9 ? std::clamp(KpqL / (Ain * AL), -1.0, 1.0) : 0.0;
    const double RR = AR > 1e-9 ? std::clamp(KpqR / (Ain * AR), -1.0, 1.0) : 0.0;
    const double SL = std::sqrt(1.0 - RL * RL);
    const double SR = std::sqrt(1.0 - RR * RR);

    for (int j = 0; j < K; ++j)
    {
        W.gi[base + j] = Ain * a[j];
        // For mult >= 2 (cs = 1) and an unclamped RL, the left gains have squares summing to KqqL,
        // and their products with the strike gains sum to KpqL.
        W.gl[base + j] = AL * (RL * a[j] + SL * nc * c[j]);
        W.gr[base + j] = AR * (RR * a[j] + SR * nc2 * c2[j]);
    }
}

} // namespace qor
