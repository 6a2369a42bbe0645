// One voice through one slice: pitch and damper motion, the exciters, the
// incidental forces at the strike point and the mode bank (housekeeping at the
// end of a control period is in VoiceHousekeeping.cpp).
#include "BowStroke.h"
#include "Engine.h"
#include "LcgRandom.h"

#include <algorithm>
#include <cmath>

namespace qor
{

bool Engine::beginVoice(Voice& v, const SliceLevels& lv, bool gDirty, bool control, int n, VoiceRun& run)
{
    bool dirty = gDirty || v.fresh;

    // Pitch and damper move at control points, each step covering the control
    // period of SLICE_MAX samples; between them only a new note, a new table or
    // a bend recomputes the coefficients.
    if (control)
    {
        // Glide incidental: the pitch rises with the voice's energy (a bowed
        // voice's read in units of its stroke's, see bowGlideScale).
        const double g = 1.0 + 0.012 * lv.lvGlide * std::min(v.Es * v.glideScale, 3.0);
        if (std::fabs(g - v.glide) > 2e-5)
        {
            v.glide = g;
            dirty = true;
        }

        // Portamento on a logarithmic scale, written with exp and log rather
        // than f0 * pow(fT / f0, t): the two differ in the last bits, and the
        // page's engine and the pinned render hashes follow this form.
        if (v.f0 != v.fT)
        {
            const double glide = p[EngineParam::glide];
            const double t = glide < 0.005
                                 ? 1.0
                                 : 1.0 - std::exp(-(SLICE_MAX / fs) / (2.0 * glide * glide / 3.0 + 0.0001));
            v.f0 = std::exp(std::log(v.f0) + t * (std::log(v.fT) - std::log(v.f0)));
            if (std::fabs(v.f0 - v.fT) < 1e-4 * v.fT)
                v.f0 = v.fT;
            dirty = true;
        }

        if (v.d != v.dT)
        {
            v.d += v.dT > v.d ? v.dRate * SLICE_MAX : -v.dRate * SLICE_MAX;
            if ((v.dT == 1.0 && v.d > 1.0) || (v.dT == 0.0 && v.d < 0.0))
                v.d = v.dT;
            dirty = true;
        }
    }

    if (dirty)
        updateVoice(v);

    if (control && v.hi == 0 && v.ex == Excitation::none && v.th == 0 && !v.pkOn)
    {
        if (!v.held && !v.sust)
            v.active = false;
        return false;
    }

    run.v = &v;
    run.slots = ModeBankSlots{v.x, v.y, v.a, v.b, v.vg, gi, gl, gr, gd, v.hi};
    // Sympathy: the mean strike velocity of the other voices in the bus,
    // scaled by this voice's stable gain; its own share is left out. 0 when
    // no sample of the slice hears another voice.
    bool hears = false;
    for (int i = 0; i < n && !hears && lv.cSy > 0.0; ++i)
        hears = countPrev[i] >
                (v.symIn[(busWrite + i - sympathyDelay + SYMPATHY_HISTORY) & (SYMPATHY_HISTORY - 1)] ? 1 : 0);
    run.kSy = hears ? lv.cSy * v.symGain : 0.0;
    // Per-voice incidental constants.
    run.kLim = 0.5 / v.w0;
    run.kB = std::min(4.0 * v.w0 * lv.lvBuzz, run.kLim);
    run.cB = 0.03 * lv.lvBuzz;
    run.kC = 0.6 * v.w0 * lv.lvCouple / (U_REF * U_REF);
    run.conMallet = 0.15 * std::min(lv.lvCon, 3.0);
    run.conPluck = 0.25 * std::min(lv.lvCon, 4.0);
    run.conBow = 4.0 * std::min(lv.lvCon, 3.0);
    run.conRosin = 0.08 * std::min(lv.lvCon, 4.0);
    run.clickLevel = 0.03 * (0.4 + 0.3 * std::min(lv.lvCon, 4.0));
    const BowStroke stroke = bowStroke(v.vel);
    run.bowSpeed = stroke.speed;
    run.bowScale = stroke.scale * bowPitchScale(v.f0);
    run.bowCurveScale = stroke.curveScale;
    run.malletArmEnd = 0.045 * fs;
    run.malletMax = 0.3 * fs;
    // A voice left to ring with no exciter, no pick click and none of the
    // incidental forces has F = 0 at every sample: the bank runs the whole
    // slice at once, with the numbers of one step per sample. Each test is the
    // negation of voiceForce's (!(x > 0), not x <= 0), so a NaN level counts as
    // off in both places and the two paths agree.
    run.ringing = v.ex == Excitation::none && !v.pkOn && !(lv.lvBuzz > 0.0) && !(run.kC > 0.0) &&
                  !(run.kSy > 0.0) && !(lv.cSl > 0.0);
    run.us = v.us;
    run.vs = v.vs;
    run.fmax = 0.0;
    return true;
}

// Inlined into both renderTogether loops: with two voices, the force of one is
// worked out while the bank of the other still runs.
__attribute__((always_inline)) inline void Engine::voiceForce(VoiceRun& r, const SliceLevels& lv, int i,
                                                              double wn, double& fe, double& fb,
                                                              double& dirOut)
{
    Voice& v = *r.v;
    const double us = r.us;
    const double vs = r.vs;
    const double kLim = r.kLim, kB = r.kB, cB = r.cB, kC = r.kC;
    const double conMallet = r.conMallet, conPluck = r.conPluck, conBow = r.conBow, conRosin = r.conRosin;
    const double clickLevel = r.clickLevel, malletArmEnd = r.malletArmEnd, malletMax = r.malletMax;

    double F = 0.0;
    double dir = 0.0; // direct signal, bypasses the modes
    v.nlp += 0.2 * (wn - v.nlp);

    if (v.ex == Excitation::mallet)
    {
        // Mallet: Hertz contact with Hunt-Crossley loss, 8 sub-steps.
        const double surf = 0.001 * us;
        const double acc = v.mt < malletArmEnd ? v.mArm : -300.0;
        double fsum = 0.0;
        for (int s = 0; s < 8; ++s)
        {
            const double pen = v.mx - surf;
            double fh = 0.0;
            if (pen > 0.0)
                fh = std::max(0.0, v.mk * pen * std::sqrt(pen) * (1.0 + v.mh * v.mv));
            v.mv += lv.dts * (acc - fh);
            v.mx += lv.dts * v.mv;
            fsum += fh;
        }
        if (fsum > 0.0)
        {
            v.mFirst = false;
            F += 0.3 * fsum * lv.dts * (1.0 + conMallet * v.nlp);
        }
        else if (v.mFirst && v.mGap > 0.0)
        {
            const double q = 1.0 + v.mx / v.mGap; // approach noise
            if (q > 0.0)
                dir += 0.02 * lv.lvCon * v.vel * q * q * v.nlp;
        }
        v.mt += 1;
        if ((v.mt > malletArmEnd && v.mx < -v.mGap - 0.002) || v.mt > malletMax)
            v.ex = Excitation::none;
    }
    else if (v.ex == Excitation::pluck)
    {
        // Pluck: catch and bend, then release; the pick click fires at the release.
        if (v.pt < v.pTb)
        {
            const double ph = static_cast<double>(v.pt) / v.pTb;
            F += v.pF * v.w0 * ph * std::sqrt(ph) * (1.0 + conPluck * ph * ph * wn);
        }
        else
        {
            const double e = std::exp(-(v.pt - v.pTb) / v.pTau);
            F += v.pF * v.w0 * e;
            if (v.pt == v.pTb)
            {
                v.pkx += v.vel * (0.3 + 0.7 * lv.hard);
                v.pkOn = true;
            }
            if (e < 1e-4)
                v.ex = Excitation::none;
        }
        v.pt += 1;
    }
    else if (v.ex == Excitation::bow)
    {
        // Bow: stick-slip friction against the strike-point velocity.
        v.bEnv += ((v.held ? 1.0 : 0.0) - v.bEnv) * lv.kEnv;
        v.nlp2 += 0.002 * (wn - v.nlp2);
        const double vr = r.bowSpeed * v.bEnv - vs - 0.5 * v.Fp;
        const double P = (0.15 + 0.85 * lv.hard) * v.bEnv * (1.0 + conBow * v.nlp2) * r.bowScale;
        const double u = vr * r.bowCurveScale; // on the knee's curve
        const double rel = std::fabs(u) / 0.03;
        const double q = std::tanh(30.0 * u) * (0.2 + 0.8 / (1.0 + rel * rel));
        F += 0.05 * P * (q + conRosin * wn * std::fabs(q));
        if (!v.held && v.bEnv < 0.001)
        {
            v.ex = Excitation::none;
            v.bEnv = 0.0;
        }
    }

    if (v.pkOn)
    {
        const double px = v.pka * v.pkx - v.pkb * v.pky;
        const double py = v.pkb * v.pkx + v.pka * v.pky;
        v.pkx = px;
        v.pky = py;
        dir += clickLevel * v.pky;
        F += 0.004 * v.pkx;
        if (v.pkx * v.pkx + v.pky * v.pky < 1e-10)
        {
            v.pkOn = false;
            v.pkx = v.pky = 0.0;
        }
    }

    const double Fe = F;
    if (v.th > 0)
        v.th -= 1; // keeps the voice rendered for its damper contact

    if (lv.lvBuzz > 0.0 && us > lv.gapB)
        F -= kB * (us - lv.gapB) + cB * vs; // one-sided stop
    if (kC > 0.0)
        F -= std::min(kC * us * us, kLim) * us; // cubic stiffening
    if (r.kSy > 0.0)
    {
        const int past = (busWrite + i - sympathyDelay + SYMPATHY_HISTORY) & (SYMPATHY_HISTORY - 1);
        const int others = countPrev[i] - (v.symIn[past] ? 1 : 0);
        if (others > 0)
            // The others' mean strike velocity. A division per sample, not a
            // reciprocal per slice: the page's engine divides too, and the
            // rounding is pinned by the render hashes.
            F += r.kSy * (busPrev[i] - v.symOwn[past]) / others;
    }
    if (lv.cSl > 0.0)
    {
        const double s = (3.0 * v.nlp) * (3.0 * v.nlp);
        F -= lv.cSl * s * vs;
        dir += 0.15 * lv.sliceAmt * s * v.nlp * std::fabs(vs);
    }

    r.fmax = std::max(r.fmax, std::fabs(F));
    v.Fp = F;
    fe = Fe;
    fb = F - Fe;
    dirOut = dir;
}

void Engine::renderRuns(VoiceRun* runs, int count, const SliceLevels& lv, double* left, double* right, int n)
{
    // A ringing voice gains nothing from a partner (its ring already runs
    // independent chains) and renders alone; any split of the voices into
    // consecutive groups keeps the voice order of the sums.
    int r = 0;
    while (r < count)
    {
        if (r + 1 < count && !runs[r].ringing && !runs[r + 1].ringing)
        {
            renderTogether<2>(runs + r, lv, left, right, n);
            r += 2;
        }
        else
            renderTogether<1>(runs + r++, lv, left, right, n);
    }
}

// One voice, or two driven voices, through the slice sample by sample. Each
// adds to the buses in voice order at every sample, so the sound is that of
// rendering them one after another.
template <int P>
void Engine::renderTogether(VoiceRun* runs, const SliceLevels& lv, double* left, double* right, int n)
{
    // Local copies whose addresses never leave this function, so the running
    // values stay in registers while the buses are written.
    VoiceRun run[P];
    ModeBankSlots slots[P];
    // White noise, one value per sample from each voice's own stream.
    double noise[P][SLICE_MAX];
    for (int q = 0; q < P; ++q)
    {
        run[q] = runs[q];
        slots[q] = runs[q].slots;
        std::uint32_t& stream = runs[q].v->noise;
        for (int i = 0; i < n; ++i)
            noise[q][i] = lcgNoise(stream);
    }
    ModeBankSums rung[P == 1 ? SLICE_MAX : 1]; // the sums of a lone ringing voice
    if (P == 1 && run[0].ringing)
        modeBank->ring(slots[0], n, rung);

    for (int i = 0; i < n; ++i)
    {
        double fe[P], fb[P], dir[P];
        for (int q = 0; q < P; ++q)
            voiceForce(run[q], lv, i, noise[q][i], fe[q], fb[q], dir[q]);

        ModeBankSums o[P];
        if constexpr (P == 2)
            modeBank->pair(slots[0], fe[0], fb[0], slots[1], fe[1], fb[1], o);
        else
            o[0] = run[0].ringing ? rung[i] : modeBank->step(slots[0], fe[0], fb[0]);

        for (int q = 0; q < P; ++q)
        {
            run[q].us = o[q].us;
            run[q].vs = o[q].vs;
            left[i] += 3.0 * o[q].oL + dir[q];
            right[i] += 3.0 * o[q].oR + dir[q];
            busCur[i] += o[q].vs;
            mIn[i] += fe[q];
            const int at = (busWrite + i) & (SYMPATHY_HISTORY - 1);
            run[q].v->symOwn[at] = std::isfinite(o[q].vs) ? o[q].vs : 0.0; // as the bus keeps it
            run[q].v->symIn[at] = true;
        }
    }
    for (int q = 0; q < P; ++q)
        runs[q] = run[q];
}

void Engine::endVoice(VoiceRun& r, bool housekept)
{
    Voice& v = *r.v;
    v.us = r.us;
    v.vs = r.vs;
    v.fPeak = std::max(v.fPeak, r.fmax);
    if (housekept)
    {
        housekeep(v, v.fPeak);
        v.fPeak = 0.0;
    }
}

} // namespace qor
