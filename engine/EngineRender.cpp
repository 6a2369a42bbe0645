// One render slice: material law and table morph, incidental levels, the
// voices, knock trains, the mount and the final saturation.
#include "Engine.h"
#include "NoteMath.h"
#include "ObjectCatalogue.h"

#include <algorithm>
#include <cmath>

namespace qor
{

void Engine::process(double* left, double* right, int n)
{
    // Slices end at every control point, SLICE_MAX samples apart on the
    // engine's clock, which also keeps them within the buses' SLICE_MAX.
    while (n > 0)
    {
        const int m = std::min(n, SLICE_MAX - controlPhase);
        const bool control = controlPhase == 0;
        controlPhase = (controlPhase + m) % SLICE_MAX;
        processSlice(left, right, m, control, controlPhase == 0);
        left += m;
        right += m;
        n -= m;
    }
}

void Engine::processSlice(double* left, double* right, int n, bool control, bool housekept)
{
    bool gDirty = forceDirty; // a new table or a bend takes effect at once
    forceDirty = false;
    if (control)
        updateMaterialAndMorph(gDirty);
    const SliceLevels lv = computeLevels();

    constexpr int historyMask = SYMPATHY_HISTORY - 1;
    for (int i = 0; i < n; ++i)
    {
        const int past = (busWrite + i - sympathyDelay + SYMPATHY_HISTORY) & historyMask;
        busPrev[i] = busHistory[past];
        countPrev[i] = countHistory[past];
        busCur[i] = mIn[i] = left[i] = right[i] = 0.0;
    }

    int nAct = 0;
    int modes = 0;
    VoiceRun runs[NV];
    int count = 0;
    for (auto& v : voices)
    {
        if (!v.active)
        {
            leaveBus(v, n);
            continue;
        }
        ++nAct;
        if (beginVoice(v, lv, gDirty, control, n, runs[count]))
        {
            modes += v.hi;
            ++count;
        }
        else
            leaveBus(v, n);
    }
    renderRuns(runs, count, lv, left, right, n);
    for (int r = 0; r < count; ++r)
        endVoice(runs[r], housekept);

    nPrev = nAct;
    nModes = modes;
    // A voice that ran away this slice is silenced only at its end; keep a
    // non-finite strike velocity from reaching the mount and the other voices.
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(busCur[i]))
            busCur[i] = 0.0;
        busHistory[(busWrite + i) & historyMask] = busCur[i];
        countHistory[(busWrite + i) & historyMask] = count; // the voices rendered into the bus
    }
    busWrite = (busWrite + n) & historyMask;

    if (control)
        runTrains();
    runMount(left, right, n, lv.mLv);
}

void Engine::leaveBus(Voice& v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const int at = (busWrite + i) & (SYMPATHY_HISTORY - 1);
        v.symOwn[at] = 0.0;
        v.symIn[at] = false;
    }
}

void Engine::updateMaterialAndMorph(bool& gDirty)
{
    const int row = rounded(p[EngineParam::material]);
    const double key = 1000.0 * row + p[EngineParam::decay]; // the row and "decay" (0..1) in one number
    if (key != matKey)
    {
        matKey = key;
        const MaterialRow& m = MATERIALS[std::min(NUM_MATERIALS - 1, std::max(0, row))];
        mDecay = m.decay * std::pow(4.0, 2.0 * p[EngineParam::decay] - 1.0);
        mHf = m.hf;
        gDirty = true;
    }

    if (!morph)
        return;
    // Each value closes morphStep of its distance per control period (20 % per
    // 128 samples at 48 kHz) until within 1e-7.
    bool done = true;
    auto step = [&done, this](double& cur, double target)
    {
        const double diff = target - cur;
        if (std::fabs(diff) > 1e-7)
        {
            cur += morphStep * diff;
            done = false;
        }
        else
            cur = target; // also when diff is not a number
    };
    for (int k = 0; k < M; ++k)
    {
        step(ratio[k], tRatio[k]);
        step(gi[k], tGi[k]);
        step(gl[k], tGl[k]);
        step(gr[k], tGr[k]);
        gd[k] = gi[k] / ratio[k];
    }
    hfRatioStale = true;
    if (done)
    {
        morph = false;
        nSlots = tSlots;
    }
    gDirty = true;
}

Engine::SliceLevels Engine::computeLevels() const
{
    const double incS = 4.0 * p[EngineParam::inc] * p[EngineParam::inc];
    SliceLevels lv;
    lv.lvCon = std::min(8.0, 2.0 * p[EngineParam::iContact] * incS);
    lv.lvBuzz = std::min(4.0, 2.0 * p[EngineParam::iBuzz] * incS);
    lv.lvMount = std::min(6.0, 2.0 * p[EngineParam::iMount] * incS);
    lv.lvGlide = std::min(6.0, 2.0 * p[EngineParam::iGlide] * incS);
    lv.lvCouple = std::min(6.0, 2.0 * p[EngineParam::iCouple] * incS);
    lv.lvSymp = std::min(8.0, 2.0 * p[EngineParam::iSymp] * incS);
    lv.lvSlice = std::min(4.0, 2.0 * p[EngineParam::iSlice] * incS);

    lv.cSy = lv.lvSymp / 8.0; // share of each voice's stable coupling gain
    lv.sliceAmt = strange * lv.lvSlice;
    lv.cSl = 0.02 * lv.sliceAmt;
    lv.gapB = U_REF * (1.2 - 0.25 * lv.lvBuzz);
    lv.dts = 1.0 / (8.0 * fs);
    lv.kEnv = 1.0 / (0.05 * fs);
    lv.mLv = 0.012 * lv.lvMount;
    lv.hard = p[EngineParam::hard];
    return lv;
}

void Engine::runTrains()
{
    // Examined at every control point, so knocks fall on control points whatever the
    // slices; 7 draws per knock.
    for (auto& t : trains)
    {
        if (!t.on)
            continue;
        t.t -= SLICE_MAX;
        if (t.t > 0.0)
            continue;
        const double ka = t.amp * (0.5 + rand());
        for (int i = 0; i < MOUNT_MODES; ++i)
            mY[i] += ka * (0.3 + 0.7 * rand()) * (1.0 - 0.15 * i); // starts without a click
        t.t = t.gap * (0.6 + 0.8 * rand()) * fs;
        t.gap = 1.15 * t.gap;
        t.cnt -= 1;
        if (t.cnt <= 0)
            t.on = false;
    }
}

void Engine::runMount(double* left, double* right, int n, double mLv)
{
    for (int i = 0; i < n; ++i)
    {
        double inp = mIn[i] + 0.02 * busCur[i]; // this slice's strike velocities
        if (!std::isfinite(inp))
            inp = 0.0; // the mount's state must stay finite
        double mo = 0.0;
        for (int m = 0; m < MOUNT_MODES; ++m)
        {
            const double xn = mA[m] * mX[m] - mB[m] * mY[m] + inp * mIg[m];
            mY[m] = mB[m] * mX[m] + mA[m] * mY[m];
            mX[m] = xn;
            mo += mG[m] * xn;
        }
        // A non-finite voice sum (silenced at the end of this slice) becomes silence.
        // x == x is false only for NaN (tanh of an infinity is +-1); it holds because
        // no target is built with -ffast-math.
        const double l = std::tanh(left[i] + mLv * mo);
        const double r = std::tanh(right[i] + mLv * mo);
        left[i] = l == l ? l : 0.0;
        right[i] = r == r ? r : 0.0;
    }
}

} // namespace qor
