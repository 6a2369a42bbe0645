// prepareToPlay and processBlock: the order in which the engine, the body, the
// hall and the output stage run, the slicing at MIDI events, and the meters and
// display snapshot published for the editor.

#include "EngineInputs.h"
#include "QorProcessor.h"

namespace qor
{

void QorProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    maxBlockSize = juce::jmax(512, samplesPerBlock);
    renderLeft.assign((size_t) maxBlockSize, 0.0);
    renderRight.assign((size_t) maxBlockSize, 0.0);
    bodyLeft.assign((size_t) maxBlockSize, 0.0);
    bodyRight.assign((size_t) maxBlockSize, 0.0);
    mixBuffer.setSize(2, maxBlockSize);
    hallBuffer.setSize(2, maxBlockSize);

    engine.reset(sampleRate);
    // The reset lets go of the notes, the pedal and the bend; the wheel goes back to where a
    // new instance has it too (the worker builds the table again if it was moved).
    modWheel = 0.0f;
    bendSemitones = 0.0f;
    modeTableHandOver.redeliver();
    designBody(bodyBank, intValue(ParamIndex::body), sampleRate);
    outputLimiter.design(sampleRate);
    outputGains.prepare(sampleRate, intValue(ParamIndex::body), rawValue(ParamIndex::bodyMix),
                        rawValue(ParamIndex::vol), rawValue(ParamIndex::micClose),
                        rawValue(ParamIndex::width), rawValue(ParamIndex::pan));
    hallConvolution.prepare(sampleRate, maxBlockSize);
    hallWasActive = false;
    // Stored before the worker is asked for a convolver: it builds for these.
    workerBlockSize = maxBlockSize;
    workerSampleRate = sampleRate;
    hallConvolution.requestConvolver();
    notify();
}

void QorProcessor::handleUiEvent(const UiEvent& event)
{
    engine.handlePageEvent(event);
}

void QorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!isNonRealtime())
    {
        renderBlock(buffer, midi, false);
        return;
    }
    // Offline (a render faster than real time, an export) the block does the worker's
    // pending work itself before it renders: programs and controllers, a changed mode
    // table, a changed hall and microphones (no settling time), a convolver handed over
    // before the block. The worker stays off until the block ends, so what is rendered
    // depends only on the session, not on when the worker ran. Here the audio thread may
    // wait, build and free.
    const juce::ScopedLock lock(workerCycleLock);
    runWorkerCycle(true);
    renderBlock(buffer, midi, true);
}

void QorProcessor::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool offline)
{
    const juce::ScopedNoDenormals noDenormals;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());

    const double sr = workerSampleRate.load();
    if (sr <= 0.0 || maxBlockSize < 1)
        return;

    const auto start = juce::Time::getHighResolutionTicks();

    for (const auto& source : snapshotSources)
        engine.setParameter(source.engine, rawValue(source.parameter));

    // In real time a busy hand-over leaves the table for a later block; offline it is waited for.
    modeTableHandOver.takeIfPending([this](const ModeTable& table) { engine.setTable(table); }, offline);

    const int body = intValue(ParamIndex::body);
    if (body != bodyBank.type)
        designBody(bodyBank, body, sr);

    uiEventFifo.drain([this](const UiEvent& e) { handleUiEvent(e); });

    outputGains.setTargets(body, rawValue(ParamIndex::bodyMix), rawValue(ParamIndex::vol),
                           rawValue(ParamIndex::micClose), rawValue(ParamIndex::width), rawValue(ParamIndex::pan));

    float* outLeft = buffer.getNumChannels() > 0 ? buffer.getWritePointer(0) : nullptr;
    float* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    double blockPeak = 0.0;

    const int total = buffer.getNumSamples();
    for (int t = 0; t < total && outLeft != nullptr;)
    {
        const int n = juce::jmin(total - t, maxBlockSize);
        renderSubBlock(midi, t, n);
        runBody(bodyBank, body, outputGains.bodyGain, renderLeft.data(), renderRight.data(), bodyLeft.data(),
                bodyRight.data(), n);
        mixOutput(outputGains, renderLeft.data(), renderRight.data(), bodyLeft.data(), bodyRight.data(),
                  mixBuffer.getWritePointer(0), mixBuffer.getWritePointer(1), n);
        runHall(n);
        runOutputStage(outputGains, outputLimiter, mixBuffer.getReadPointer(0), mixBuffer.getReadPointer(1),
                       useHall ? hallBuffer.getReadPointer(0) : nullptr,
                       useHall ? hallBuffer.getReadPointer(1) : nullptr, outLeft, outRight, t, n, blockPeak);
        t += n;
    }

    publishMeters((float) blockPeak);

    if (total > 0)
    {
        const auto end = juce::Time::getHighResolutionTicks();
        const double x = juce::Time::highResolutionTicksToSeconds(end - start) / (total / sr);
        smoothedLoad += 0.05 * (x - smoothedLoad);
        engineLoad = (float) smoothedLoad;
    }

    fillDisplaySnapshot(engine, (float) smoothedLoad, vizSnapshot.writeBuffer().data());
    vizSnapshot.publish();
}

void QorProcessor::renderSubBlock(const juce::MidiBuffer& midi, int t, int n)
{
    int w = 0;
    auto renderTo = [this, &w](int end) {
        while (w < end)
        {
            const int count = juce::jmin(end - w, SLICE_MAX);
            engine.process(renderLeft.data() + w, renderRight.data() + w, count);
            w += count;
        }
    };

    for (const auto metadata : midi)
    {
        const int d = metadata.samplePosition - t;
        if (d < 0)
            continue;
        if (d >= n)
            break;
        renderTo(d);
        routeMidi(metadata.data, metadata.numBytes);
        w = d;
    }
    renderTo(n);
}

void QorProcessor::runHall(int n)
{
    const bool h = hallActive.load();
    if (!h)
    {
        hallConvolution.idle();
        hallWasActive = false;
        useHall = false;
        return;
    }
    // A restart request is consumed by the reset of the sub-block that turns the hall
    // on: that reset installs the fresh convolver the worker offered with the request,
    // and a second reset would throw its first sub-block away.
    const bool restart = hallRestart.exchange(false);
    if (!hallWasActive || restart)
        hallConvolution.reset();

    // Offline the host renders faster than real time: the convolution waits for its
    // background partitions instead of letting them fall behind.
    hallConvolution.process(mixBuffer.getReadPointer(0), mixBuffer.getReadPointer(1),
                            hallBuffer.getWritePointer(0), hallBuffer.getWritePointer(1), n, isNonRealtime());
    hallWasActive = true;
    useHall = hallConvolution.getCurrentIRSize() >= 2;
}

void QorProcessor::publishMeters(float blockPeak)
{
    lastNoteNumber = engine.state().lastNote;
    uint32_t bits[heldNoteWords] = {};
    for (const auto& v : engine.state().voices)
        if (v.active && v.held && v.note >= 0 && v.note < NUM_MIDI_NOTES)
            bits[v.note / 32] |= 1u << (v.note % 32);
    for (int i = 0; i < heldNoteWords; ++i)
        heldNoteBits[(size_t) i] = bits[i];

    float held = peakLevel.load();
    while (blockPeak > held && !peakLevel.compare_exchange_weak(held, blockPeak))
    {
    }
}

} // namespace qor
