// Engine state: construction, reset, the generator, mode-table take-over and
// page events.
#include "Engine.h"
#include "ControlPoints.h"
#include "LcgRandom.h"

#include <algorithm>
#include <cmath>

namespace qor
{

// Copies mount frequency, damping and output gain from MOUNT_TABLE rows 0 to 2, which resetState
// never touches; fs is set after resetState, and mA and mB stay zero until a reset or a strike
// calls retuneMount.
Engine::Engine()
{
    modeBank = &chooseModeBankPath();
    slotCoefficients = chooseSlotCoefficients();
    for (int m = 0; m < MOUNT_MODES; ++m)
    {
        mF[m] = MOUNT_TABLE[0][m];
        mS[m] = MOUNT_TABLE[1][m];
        mG[m] = MOUNT_TABLE[2][m];
    }
    resetState();
    fs = 48000.0;
}

void Engine::reset(double sampleRate)
{
    resetState();
    fs = sampleRate;
    // The delay scales SLICE_MAX from 48 kHz and is clamped to [SLICE_MAX, SYMPATHY_HISTORY]; at
    // 44.1 kHz, 128 * 44100 / 48000 = 117.6, which rounds to 118 and is raised to 128.
    const double delay = std::floor(SLICE_MAX * sampleRate / 48000.0 + 0.5);
    sympathyDelay = static_cast<int>(std::min<double>(SYMPATHY_HISTORY, std::max<double>(SLICE_MAX, delay)));
    morphStep = controlCoefficient(0.2, sampleRate);
    energyStep = controlCoefficient(0.3, sampleRate);
    // Runs after resetState has restored the seed and after fs is set, because it draws from the
    // generator and divides by fs; the mount detuning after a reset therefore repeats at a given
    // rate.
    retuneMount();
}

void Engine::resetState()
{
    lastNote = 57;
    for (auto& v : voices)
        v = Voice();
    bendMul = 1.0;
    // No key equals -1e300, so the next control slice always recomputes the material law.
    matKey = -1e300;
    mDecay = 1.0;
    mHf = 0.5;
    monoVel = 0.7;
    for (int k = 0; k < M; ++k)
    {
        ratio[k] = tRatio[k] = 1.0;
        gi[k] = gl[k] = gr[k] = gd[k] = 0.0;
        tGi[k] = tGl[k] = tGr[k] = 0.0;
    }
    hfRatioStale = true;
    // With hasTable false, the next setTable copies the table at once instead of morphing into it.
    morph = hasTable = forceDirty = sus = false;
    nSlots = tSlots = 0;
    for (auto& s : monoStack)
        s = 0;
    monoN = 0;
    nPrev = 0;
    controlPhase = 0;
    clockStarted = false;
    nModes = 0;
    seed = 12345;
    strikes = 0;
    for (int i = 0; i < SLICE_MAX; ++i)
    {
        busPrev[i] = busCur[i] = mIn[i] = 0.0;
        countPrev[i] = 0;
    }
    for (int i = 0; i < SYMPATHY_HISTORY; ++i)
    {
        busHistory[i] = 0.0;
        countHistory[i] = 0;
    }
    busWrite = 0;
    for (int m = 0; m < MOUNT_MODES; ++m)
    {
        mIg[m] = MOUNT_TABLE[3][m];
        mX[m] = mY[m] = mA[m] = mB[m] = 0.0;
    }
    for (auto& t : trains)
        t = KnockTrain();
}

double Engine::rand()
{
    // Advances the shared seed, so every draw shifts the values all later strikes, knocks and
    // retunes receive.
    return lcgNext(seed);
}

void Engine::setTable(const ModeTable& table)
{
    for (int k = 0; k < M; ++k)
    {
        tRatio[k] = table.ratio[k];
        tGi[k] = table.strikeGain[k];
        tGl[k] = table.leftGain[k];
        tGr[k] = table.rightGain[k];
    }
    // Highest slot in use by the target or still sounding in the current table
    // (a NaN counts as in use).
    int n = 0;
    // For example, with only slots 0 to 9 nonzero in either table, n becomes 10.
    for (int k = M - 1; k >= 0; --k)
        if (tGi[k] != 0.0 || tGl[k] != 0.0 || tGr[k] != 0.0 || gi[k] != 0.0 || gl[k] != 0.0)
        {
            n = k + 1;
            break;
        }
    // The slot count grows at once and shrinks only when a morph ends.
    nSlots = nSlots > n ? nSlots : n;
    tSlots = n;

    if (hasTable)
        morph = true;
    else
    {
        for (int k = 0; k < M; ++k)
        {
            ratio[k] = tRatio[k];
            gi[k] = tGi[k];
            gl[k] = tGl[k];
            gr[k] = tGr[k];
            // Caches gi / ratio for the render; a zero ratio makes it infinite or NaN.
            gd[k] = gi[k] / ratio[k];
        }
        hfRatioStale = true;
        hasTable = true;
        forceDirty = true;
    }
    // Strangeness switches at once, even while the gains and ratios are still morphing.
    strange = table.strange;
}

void Engine::bend(double semitones)
{
    // For example, +2 semitones gives 2^(2/12), about 1.1225.
    bendMul = std::pow(2.0, semitones / 12.0);
    forceDirty = true;
}

void Engine::handlePageEvent(const UiEvent& event)
{
    // Sustain and panic are tested first, so their velocity is never read.
    if (event.type == Sustain)
        sustain(event.value != 0);
    else if (event.type == Panic)
        panic();
    else if (event.velocity > 0.0f)
        noteOn(event.value, event.velocity);
    else
        noteOff(event.value, 0.5);
}

} // namespace qor
