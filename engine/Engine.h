#pragma once

#include "EngineParameters.h"
#include "ModeBank.h"
#include "ModeTable.h"
#include "SlotCoefficients.h"
#include "UiEvent.h"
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

// The playing half of the modal engine: 16 voices on the current mode table,
// the note logic and the slice render. Audio thread only; allocates nothing
// after construction and takes no locks.
class Engine
{
public:
    Engine();
    Engine(const Engine&) = delete; // large: 16 voices of 256 slots
    Engine& operator=(const Engine&) = delete;

    // Sets every voice and state to its start value at the given rate, then
    // retunes the mount. Keeps p, strange and the mount constants.
    void reset(double sampleRate);

    // Takes a mode table: copied at once after a reset, morphed into afterwards.
    void setTable(const ModeTable& table);

    void noteOn(int note, double velocity);
    void noteOff(int note, double releaseVelocity);
    void sustain(bool down);
    void panic();
    void bend(double semitones);

    // A page event: the pedal (value != 0 is down), panic, or a note
    // (velocity > 0 note-on, else note-off with release velocity 0.5).
    void handlePageEvent(const UiEvent& event);

    // Renders n samples, 1 <= n <= SLICE_MAX, overwriting left and right: one
    // slice, or two when a control point falls inside (ControlPoints.h). (Longer
    // requests are cut alike; n <= 0 renders nothing.)
    void process(double* left, double* right, int n);

    // Next value of the engine's generator, in [0, 1).
    double rand();

    void resetVoice(Voice& v, int note);
    void release(Voice& v, double rv);
    void damp(Voice& v, double rv);
    void startExciter(Voice& v, double velocity);
    void train(int cnt, double gap, double amp);
    void retuneMount();
    void updateVoice(Voice& v);
    static double sympathyGain(const double* a, const double* b, const double* gi, const double* ratio,
                               double w0, int n);

    // Parameter snapshot, indexed by EngineParam; written by the block processing.
    double p[NUM_PARAMS]{};
    double strange = 0.0;
    int lastNote = 57;
    Voice voices[NV];
    double fs = 48000.0;
    double bendMul = 1.0;
    double matKey = -1e300; // material key of the last computed law; -1e300: none yet
    double mDecay = 1.0;    // material ring time at 500 Hz, s
    double mHf = 0.5;       // exponent of the ring time's fall with frequency
    double monoVel = 0.7;

    // Current and target mode table; gd = gi / ratio.
    alignas(64) double ratio[M];
    alignas(64) double gi[M];
    alignas(64) double gl[M];
    alignas(64) double gr[M];
    alignas(64) double gd[M];
    double tRatio[M], tGi[M], tGl[M], tGr[M];

    bool morph = false;
    bool hasTable = false;
    bool forceDirty = false;
    bool sus = false;
    int nSlots = 0;
    int tSlots = 0;
    int monoStack[MONO_STACK]{};
    int monoN = 0;
    int nPrev = 0;
    int nModes = 0;
    int controlPhase = 0;    // samples since the last control point, 0 .. SLICE_MAX - 1
    double morphStep = 0.2;  // morph step per control period: 20 % per 128 samples at 48 kHz
    double energyStep = 0.3; // smoothing of Es per control period: 0.3 per 128 samples at 48 kHz
    uint32_t seed = 12345;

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
    double mIn[SLICE_MAX]{};               // exciter force of all voices, input of the mount

    double mF[MOUNT_MODES], mS[MOUNT_MODES], mG[MOUNT_MODES], mIg[MOUNT_MODES];
    double mX[MOUNT_MODES]{}, mY[MOUNT_MODES]{};
    double mA[MOUNT_MODES]{}, mB[MOUNT_MODES]{};
    KnockTrain trains[NUM_TRAINS];

    // ratio^-mHf per slot for updateVoice; stale after any change of ratio.
    double hfRatio[M];
    double hfRatioExponent = 0.0;
    bool hfRatioStale = true;

    // Mode-bank and coefficient implementations, chosen for this processor at construction.
    const ModeBankPath* modeBank;
    SlotCoefficientsFn slotCoefficients;

private:
    // Per-slice levels and constants shared by all voices.
    struct SliceLevels
    {
        double lvCon, lvBuzz, lvMount, lvGlide, lvCouple, lvSymp, lvSlice;
        double cSy, sliceAmt, cSl, gapB, dts, kEnv, mLv, hard;
    };

    void resetState();
    // control: the slice starts at a control point; housekept: it ends at one.
    void processSlice(double* left, double* right, int n, bool control, bool housekept);
    void refreshHfRatio();
    void updateMaterialAndMorph(bool& gDirty);
    SliceLevels computeLevels() const;
    // One rendered voice through a slice: its constants and running values.
    struct VoiceRun
    {
        Voice* v;
        ModeBankSlots slots;
        double kLim, kB, cB, kC;                                  // buzz and coupling
        double conMallet, conPluck, conBow, conRosin, clickLevel; // contact noise levels
        double malletArmEnd, malletMax;                           // samples
        double kSy;                                               // sympathy gain; 0: hears no other voice
        bool ringing;                                             // no force for the whole slice
        double us, vs;                                            // strike point after the last sample
        double fmax;                                              // largest |F| so far
    };

    // Pitch, damper and coefficients of an active voice before it renders;
    // false when it has nothing to render (freeing it if it is released).
    bool beginVoice(Voice& v, const SliceLevels& lv, bool gDirty, bool control, int n, VoiceRun& run);
    // The samples of the begun voices, in voice order: consecutive pairs in
    // one pass (the mode bank's pair step), so their two chains overlap.
    void renderRuns(VoiceRun* runs, int count, const SliceLevels& lv, double* left, double* right, int n);
    template <int P>
    void renderTogether(VoiceRun* runs, const SliceLevels& lv, double* left, double* right, int n);
    // The force on the strike point at sample i: the exciter part fe and the
    // incidental part fb; adds the direct signal to dir.
    void voiceForce(VoiceRun& r, const SliceLevels& lv, int i, double wn, double& fe, double& fb,
                    double& dir);
    void endVoice(VoiceRun& r, bool housekept);
    void housekeep(Voice& v, double fmax);
    // Marks the voice out of this slice's sympathy bus: not rendered.
    void leaveBus(Voice& v, int n);
    void runTrains(int n);
    void runMount(double* left, double* right, int n, double mLv);
    void monoNoteOn(int note, double velocity, int mode);
    void monoNoteOff(int note, double rv, int mode);
    void removeFromStack(int note);
};

} // namespace qor
