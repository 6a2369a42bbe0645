#pragma once

#include "EngineParameters.h"
#include "ModeBank.h"
#include "ModeTable.h"
#include "SlotCoefficients.h"
#include "Voice.h"

#include <cstdint>

namespace qor
{

constexpr int MONO_STACK = 32; // held notes remembered in mono and legato play
constexpr int NUM_TRAINS = 6;  // knock trains
constexpr int MOUNT_MODES = 5; // mount resonators

// Mount resonators, one column each: frequency (Hz), damping (1/s), output
// gain, and the input gain used until the first retune.
constexpr double MOUNT_TABLE[4][MOUNT_MODES] = {
    {62, 148, 371, 923, 2140},
    {18, 30, 55, 90, 140},
    {1, 0.7, 0.5, 0.3, 0.2},
    {1, 1, 1, 1, 1},
};

// A run of knocks on the mount after a hard strike.
struct KnockTrain
{
    bool on = false;
    int cnt = 0;      // knocks left
    double t = 0.0;   // samples to the next knock
    double gap = 0.0; // seconds between knocks, before jitter
    double amp = 0.0;
};

// Everything the engine keeps from one call to the next. Engine holds it as a
// private base (its code names the fields directly) and shows it read-only
// through Engine::state(): to the display snapshot and to tests.
struct EngineState
{
    // All of it is written by the one thread that plays the engine (the audio
    // thread; the processor's prepareToPlay resets it while no block runs).
    // Nothing here is shared with another thread.

    // Inputs set between slices: the parameter snapshot indexed by EngineParam
    // (Engine::setParameter), the table's strangeness (setTable), the bend.
    double p[NUM_PARAMS]{};
    double strange = 0.0;
    double bendMul = 1.0;

    // Notes: the voices, the pedal and the mono and legato stack.
    Voice voices[NV];
    int lastNote = 57;
    bool sus = false;
    int monoStack[MONO_STACK]{};
    int monoN = 0;
    double monoVel = 0.7;

    // The engine's clock and generator, from its reset. The generator serves the strikes
    // and the knocks; each voice draws its noise from its own stream (Voice::noise), which
    // every strike seeds from `seed` and `strikes`, so the noise a voice hears does not
    // depend on how the samples are cut into slices.
    double fs = 48000.0;
    int controlPhase = 0;      // samples since the last control point, 0 .. SLICE_MAX - 1
    bool clockStarted = false; // a note has started the control clock since the reset
    double morphStep = 0.2;    // morph step per control period: 20 % per 128 samples at 48 kHz
    double energyStep = 0.3;   // smoothing of Es per control period: 0.3 per 128 samples at 48 kHz
    uint32_t seed = 12345;
    uint32_t strikes = 0; // strikes since the reset

    // Current and target mode table; gd = gi / ratio.
    alignas(64) double ratio[M];
    alignas(64) double gi[M];
    alignas(64) double gl[M];
    alignas(64) double gr[M];
    alignas(64) double gd[M];
    double tRatio[M], tGi[M], tGl[M], tGr[M];
    bool morph = false;
    bool hasTable = false;
    bool forceDirty = false; // a new table or a bend: every voice recomputes next slice
    int nSlots = 0;
    int tSlots = 0;

    // Material law, and ratio^-mHf per slot for updateVoice (stale after any
    // change of ratio).
    double matKey = -1e300; // material key of the last computed law; -1e300: none yet
    double mDecay = 1.0;    // material ring time at 500 Hz, s
    double mHf = 0.5;       // exponent of the ring time's fall with frequency
    double hfRatio[M];
    double hfRatioExponent = 0.0;
    bool hfRatioStale = true;

    // What the last slice rendered: voices active, slots rendered.
    int nPrev = 0;
    int nModes = 0;

    // Sympathy bus: the strike-point velocities of all voices, summed per
    // sample. A voice is pulled toward the sum from sympathyDelay samples back,
    // at least SLICE_MAX: the voices render one after another over the whole
    // slice, so a sample's sum is complete only at the slice's end. The delay
    // counts samples, not slices, so it is the same at every slice length.
    // Each voice hears the mean of the other voices rendered then, its own
    // share (Voice::symOwn) left out.
    double busPrev[SLICE_MAX]{};           // this slice's samples, sympathyDelay samples back
    int countPrev[SLICE_MAX]{};            // ... and the number of voices in each
    double busCur[SLICE_MAX]{};            // the slice being rendered
    double busHistory[SYMPATHY_HISTORY]{}; // past sums, at (sample count) mod SYMPATHY_HISTORY
    int countHistory[SYMPATHY_HISTORY]{};  // voices rendered in each, alike
    int busWrite = 0;                      // busHistory position of this slice's first sample
    int sympathyDelay = SLICE_MAX;         // 2.67 ms (128 samples at 48 kHz), never below SLICE_MAX

    // Mount: its resonators (mF, mS, mG fixed at construction; the rest
    // retuned at every strike) and the knock trains that drive it.
    double mIn[SLICE_MAX]{}; // exciter force of all voices, input of the mount
    double mF[MOUNT_MODES], mS[MOUNT_MODES], mG[MOUNT_MODES], mIg[MOUNT_MODES];
    double mX[MOUNT_MODES]{}, mY[MOUNT_MODES]{};
    double mA[MOUNT_MODES]{}, mB[MOUNT_MODES]{};
    KnockTrain trains[NUM_TRAINS];

    // Mode-bank and coefficient implementations: the fastest this processor
    // runs, chosen at construction (Engine::useKernels picks others).
    const ModeBankPath* modeBank;
    SlotCoefficientsFn slotCoefficients;
};

} // namespace qor
