#pragma once

#include "EventQueue.h"
#include "EventRecords.h"
#include "HallConvolution.h"
#include "ModeTableHandOver.h"
#include "ParameterTable.h"
#include "SnapshotExchange.h"
#include "UserFile.h"
#include "UserFileMerge.h"

#include "BodyBank.h"
#include "DisplaySnapshot.h"
#include "Engine.h"
#include "HallImpulse.h"
#include "ModeTableInputs.h"
#include "OutputStage.h"
#include "ShapeBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace qor
{

constexpr int NUM_MIDI_NOTES = 128; // note numbers 0..127

// The instrument as a JUCE audio processor. It owns the parameters, the engine,
// the worker thread (its juce::Thread base), the queues and the shared fields
// through which the audio thread, the worker and the editor meet.
class QorProcessor : public juce::AudioProcessor,
                     public juce::AudioProcessorValueTreeState::Listener,
                     public juce::Thread
{
public:
    QorProcessor();
    ~QorProcessor() override;

    // AudioProcessor
    const juce::String getName() const override { return "Quorlith Instruments One"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // AudioProcessorValueTreeState::Listener
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // Parameters by id in real units (programs and the page's "set").
    void setParameterById(const juce::String& id, double value);

    // User presets and MIDI learn (message thread unless said otherwise).
    // Merges a page's changes into UserPresets.json as it is now. Returns why
    // nothing was written (none: written); either way the stored list becomes
    // what the file holds.
    FileWriteError saveUserPresets(const UserPresetChanges& changes);
    void setLearnTarget(const juce::String& id, bool clear);
    void handleControllerEvent(const ControllerEvent& event); // worker
    juce::var midiLearnToVar() const;
    // The user presets as UserPresets.json holds them, as far as this
    // processor knows; the version counts their changes and those of the
    // file's notice.
    const juce::Array<juce::var>& getUserPresets() const { return userPresetList; }
    int getUserPresetsVersion() const { return userPresetsVersion; }
    UserFile::Notice getUserPresetsNotice() const { return userPresetsFile.notice(); }
    UserFile::Notice getMidiLearnNotice() const;
    // Reads the two files again when they changed since this processor last
    // read or wrote them (the editor's timer): a new list moves the presets'
    // version, a new map (taken where this processor has no unsaved change of
    // its own) or notice moves learnVersion.
    void refreshUserFiles();

    // Page events (message thread): dropped when the queue is full.
    void pushUiEvent(int note, float velocity);
    void pushUiEvent(const UiEvent& event);

    // Stored preset names keep at most this many characters (code points), so
    // that every state the processor writes stays within what it reads back.
    static constexpr int maxPresetNameLength = 1000;
    juce::String getPresetName() const;
    void setPresetName(const juce::String& name);

    // The per-user data folder's file of the given name.
    static juce::File getAppDataFile(const juce::String& fileName);

    // One pass of the worker's cycle after its wait; `run` calls it every 8 ms.
    // Public so tests can drive the worker with their own clock. Offline blocks
    // run their own pass first (see processBlock).
    void workerCycle();

    // Members below are grouped by the thread that writes them.

    // Read by the worker; tests replace it with the worker stopped.
    std::function<juce::uint32()> workerClock = [] { return juce::Time::getMillisecondCounter(); };

    // Parameters: JUCE's tree (its state replaced by setStateInformation on the
    // message thread; values set from any thread inside JUCE), read everywhere
    // through rawParameterValues, pointers set at construction.
    juce::AudioProcessorValueTreeState valueTreeState;
    std::array<std::atomic<float>*, NUM_PARAMETERS> rawParameterValues{};
    // Set at construction, then only read.
    juce::Array<juce::var> factoryPresetList;

    // Audio thread writes, the editor (message thread) reads: meters and display.
    std::atomic<int> lastNoteNumber {-1};
    // Held keys: bit n % 32 of word n / 32 is note n.
    static constexpr int heldNoteWords = NUM_MIDI_NOTES / 32;
    std::array<std::atomic<uint32_t>, heldNoteWords> heldNoteBits{};
    std::atomic<float> modWheel{0.0f}; // also read by the worker (mode table)
    std::atomic<float> bendSemitones {0.0f};
    std::atomic<float> peakLevel{0.0f}; // the editor takes it, leaving 0
    std::atomic<float> engineLoad {0.0f};
    SnapshotExchange<float, VIZ_SIZE> vizSnapshot;

    // Audio thread writes (a program change), the worker takes it.
    std::atomic<int> pendingProgram{-1};

    // Any thread, through atomics: the message thread (editor, host), the
    // worker (programs, MIDI learn) and the host's parameter callbacks.
    std::atomic<int> stateVersion{1};
    std::atomic<int> learnVersion{1};
    std::atomic<int> currentProgram{0};
    std::array<std::atomic<int>, NUM_MIDI_CONTROLLERS> ccMap{}; // parameter index per controller, or -1
    std::atomic<int> learnTarget{-1}; // set by the message thread, taken by the worker

private:
    friend struct QorProcessorTestAccess;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout(QorProcessor& processor);

    void run() override;
    // The worker's cycle; the caller holds workerCycleLock. offline: a change of the
    // hall or the microphones applies at once, not after its settling time.
    void runWorkerCycle(bool offline);
    void makeModeTable();
    void updateHall(double sampleRate, juce::uint32 now, bool offline);
    void routeMidi(const juce::uint8* data, int size);
    void handleUiEvent(const UiEvent& event);
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool offline);
    void renderSubBlock(const juce::MidiBuffer& midi, int t, int n);
    void runHall(int n);
    void publishMeters(float blockPeak);
    void loadFactoryPresets();
    void loadUserPresets();
    void loadMidiLearn();
    void saveMidiLearn(); // the caller holds midiLearnWriteLock
    // Takes the file's map where this processor has no unsaved change; true
    // when the map changed. The caller holds midiLearnWriteLock.
    bool takeMidiLearnFile(const UserFileContents& contents);
    double rawValue(int index) const { return (double) rawParameterValues[(size_t) index]->load(); }
    // A discrete parameter's value truncated to an integer (0 when not finite).
    int intValue(int index) const;

    // Message thread writes (and the constructor).
    juce::Array<juce::var> userPresetList;
    int userPresetsVersion = 0;
    UserFile userPresetsFile{getAppDataFile("UserPresets.json"), readUserPresetsText};
    // Message thread writes, the audio thread drains.
    EventQueue<UiEvent, 256> uiEventFifo;
    // Any thread, under its lock: getPresetName and setPresetName.
    juce::CriticalSection presetNameLock;
    juce::String presetName;
    // Message thread and worker: every change of the learn map (a learned
    // controller, a clear, a map read from the file) holds it, from the change
    // to the end of the file's write. Never the audio thread.
    juce::CriticalSection midiLearnWriteLock;
    UserFile midiLearnFile{getAppDataFile("MidiLearn.json"), readMidiLearnText};
    ControllerMap midiLearnFileMap{}; // the map as the file held it when last read or written

    // prepareToPlay writes (the host's thread, while no block runs); the worker
    // and the audio thread read. The block size is stored before the rate.
    std::atomic<int> workerBlockSize{0}; // maxBlockSize for the worker's convolvers
    std::atomic<double> workerSampleRate{0.0};

    // Audio thread writes, the worker drains: controller events.
    EventQueue<ControllerEvent, 512> controllerFifo;

    // Written only inside a worker cycle (the worker thread's, or an offline
    // block's own), under workerCycleLock. The lock is held through every
    // worker cycle, and by an offline block from its own cycle to its end, so
    // that the worker never acts in the middle of one. Real-time blocks never
    // take it.
    juce::CriticalSection workerCycleLock;
    ShapeBuilder shapeBuilder;
    ModeTable workerModeTable;
    ModeTableInputs lastModeTableInputs;
    std::array<std::vector<float>, 6> hallImpulses;
    std::array<std::vector<float>, 2> hallResponse; // the microphones' weighted sum, reused
    int hallAudioPriority = 0;                      // the audio thread's real-time priority it was built for
    double hallBuiltSeconds = -1.0, hallBuiltDarkness = -1.0, hallBuiltRate = 0.0;
    double hallPendingSeconds = -1.0, hallPendingDarkness = -1.0;
    juce::uint32 hallChangeTime = 0;
    float appliedMicGains[3] = {-1.0f, -1.0f, -1.0f};
    juce::uint32 lastMicApplyTime = 0;

    // Worker writes, the audio thread reads (and takes hallRestart).
    std::atomic<bool> hallActive{false};
    std::atomic<bool> hallRestart{false};

    // Worker to audio thread hand-overs, each with its own synchronisation:
    // the mode table, and the hall's convolvers.
    ModeTableHandOver modeTableHandOver;
    HallConvolution hallConvolution;

    // Audio thread only (prepareToPlay sets them up while no block runs).
    Engine engine;
    BodyBank bodyBank;
    OutputLimiter outputLimiter;
    OutputGains outputGains; // dryGain, bodyGain, volumeGain, closeGain, widthAmount, panPosition
    std::vector<double> renderLeft, renderRight, bodyLeft, bodyRight;
    juce::AudioBuffer<float> mixBuffer, hallBuffer;
    int maxBlockSize = 0;
    bool hallWasActive = false;
    bool useHall = false;
    double smoothedLoad = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QorProcessor)
};

} // namespace qor
