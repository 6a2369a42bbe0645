// The worker thread: MIDI program changes, controllers, the mode-table build and
// the hall's room responses.

#include "EngineInputs.h"
#include "QorProcessor.h"

namespace qor
{

void QorProcessor::run()
{
    while (!threadShouldExit())
    {
        wait(8);
        // A wait ended by stopThread must not apply programs or write files
        // while the processor is being destroyed.
        if (threadShouldExit())
            return;
        workerCycle();
    }
}

void QorProcessor::workerCycle()
{
    const juce::ScopedLock lock(workerCycleLock);
    runWorkerCycle(false);
}

void QorProcessor::runWorkerCycle(bool offline)
{
    const double sr = workerSampleRate.load();

    const int program = pendingProgram.exchange(-1);
    if (program >= 0)
        setCurrentProgram(program % getNumPrograms());

    controllerFifo.drain([this](const ControllerEvent& e) { handleControllerEvent(e); });

    makeModeTable();

    hallConvolution.collect();
    if (sr > 0.0)
        updateHall(sr, workerClock(), offline);
}

void QorProcessor::makeModeTable()
{
    const ModeTableInputs inputs = makeModeTableInputs(modeTableValues(rawParameterValues, modWheel.load()));

    if (modeTableHandOver.isBuilt() && inputs == lastModeTableInputs)
        return;
    shapeBuilder.build(inputs, workerModeTable);
    modeTableHandOver.publish(workerModeTable);
    lastModeTableInputs = inputs;
}

void QorProcessor::updateHall(double sr, juce::uint32 now, bool offline)
{
    const double seconds = 0.3 * std::pow(40.0, rawValue(ParamIndex::hall));
    const double darkness = rawValue(ParamIndex::dark);

    if (seconds != hallPendingSeconds || darkness != hallPendingDarkness)
    {
        hallPendingSeconds = seconds;
        hallPendingDarkness = darkness;
        hallChangeTime = now;
    }

    const bool pendingDiffers = hallPendingSeconds != hallBuiltSeconds || hallPendingDarkness != hallBuiltDarkness;
    // A change settles for 200 ms before the responses are built again (a knob being
    // turned), except offline, where the next block must hear it.
    if (hallBuiltSeconds < 0.0 || hallBuiltRate != sr ||
        (pendingDiffers && (offline || now - hallChangeTime >= 200)))
    {
        for (int i = 0; i < 3; ++i)
            makeHallImpulse(ROOM_MICS[i], sr, hallPendingSeconds, hallPendingDarkness, hallImpulses[(size_t) (2 * i)],
                            hallImpulses[(size_t) (2 * i + 1)], 1000 + i);
        hallBuiltSeconds = hallPendingSeconds;
        hallBuiltDarkness = hallPendingDarkness;
        hallBuiltRate = sr;
        appliedMicGains[0] = -1.0f;
        // Leave at once when the processor is being destroyed. (A cycle driven
        // from another thread after the worker has ended carries on.)
        if (threadShouldExit() && isThreadRunning())
            return;
    }

    // The audio side asks for a fresh convolver after a prepare, or after a reset found
    // none waiting; a new real-time priority of the audio thread reschedules the
    // background threads.
    const int audioPriority = hallConvolution.getAudioThreadRealtimePriority();
    const bool reload = hallConvolution.takeReloadRequest() || audioPriority != hallAudioPriority;
    hallAudioPriority = audioPriority;
    if (reload)
        appliedMicGains[0] = -1.0f;

    auto micGain = [this](int index) {
        const float v = rawParameterValues[(size_t) index]->load();
        return 2.0f * v * v;
    };
    const float g[3] = {micGain(ParamIndex::mic2m), micGain(ParamIndex::micAud), micGain(ParamIndex::micAmb)};
    if (g[0] == appliedMicGains[0] && g[1] == appliedMicGains[1] && g[2] == appliedMicGains[2])
        return;
    if (!offline && appliedMicGains[0] >= 0.0f && now - lastMicApplyTime < 40)
        return;

    if (!sumHallResponses(hallImpulses, g, hallResponse[0], hallResponse[1]))
    {
        hallActive = false;
    }
    else
    {
        // Read after the reload request: a prepare stores the block size before it asks.
        const int blockSize = workerBlockSize.load();
        auto convolver =
            HallConvolver::create(hallResponse[0].data(), hallResponse[1].data(), hallResponse[0].size(),
                                  hallBuiltRate, blockSize, chooseConvolverScheduling(hallAudioPriority));
        // Without a convolver (no memory, no threads) the previous one goes on.
        if (convolver != nullptr)
            hallConvolution.load(std::move(convolver));
        if (!hallActive.load())
            hallRestart = true;
        hallActive = true;
    }

    for (int i = 0; i < 3; ++i)
        appliedMicGains[i] = g[i];
    lastMicApplyTime = now;
}

} // namespace qor
