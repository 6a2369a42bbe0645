#pragma once

#include "EngineState.h"
#include "UiEvent.h"

namespace qor
{

// The playing half of the modal engine: 16 voices on the current mode table,
// the note logic and the slice render. Audio thread only; allocates nothing
// after construction and takes no locks.
class Engine : private EngineState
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

    // Sets one value of the parameter snapshot (index: EngineParam); the
    // owner writes the whole snapshot before each block.
    void setParameter(int index, double value) { p[index] = value; }

    // Replaces the mode-bank and coefficient implementations chosen at
    // construction (tools and tests compare them); before playing.
    void useKernels(const ModeBankPath& bank, SlotCoefficientsFn coefficients)
    {
        modeBank = &bank;
        slotCoefficients = coefficients;
    }

    // Read-only view of the whole state, for the display snapshot and tests.
    const EngineState& state() const { return *this; }

private:
    // Tests set up cases through this hook (tests/engine/EngineFixtures.h).
    friend struct EngineTestAccess;

    void resetVoice(Voice& v, int note);
    void release(Voice& v, double rv);
    void damp(Voice& v, double rv);
    void startExciter(Voice& v, double velocity);
    void train(int cnt, double gap, double amp);
    void retuneMount();
    void updateVoice(Voice& v);
    static double sympathyGain(const double* a, const double* b, const double* gi, const double* ratio,
                               double w0, int n);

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
        double bowSpeed, bowScale, bowCurveScale;                 // a soft bow: the knee's stroke scaled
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
    // Knock trains, at the control point that starts a slice.
    void runTrains();
    void runMount(double* left, double* right, int n, double mLv);
    void monoNoteOn(int note, double velocity, int mode);
    void monoNoteOff(int note, double rv, int mode);
    void removeFromStack(int note);
};

} // namespace qor
