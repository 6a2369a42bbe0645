/*
 * Runs the hall convolution on the audio thread by swapping pointers between the convolver in use,
 * one fading in, and those passed in or given back through the hand-off. prepare drops both
 * pointers and sizes the fade buffers for the new rate and block size. process, idle and reset
 * each first record the audio thread's priority, then try to take a waiting convolver. takeWaiting
 * sends one built for other settings back and asks for a rebuild; otherwise it starts a crossfade
 * or replaces the current convolver directly. On the audio thread, each convolver leaving use goes
 * through retire, so it is never freed there.
 */
#include "HallConvolution.h"

#include <juce_core/juce_core.h>

#include <sched.h>

#include <algorithm>
#include <cmath>

namespace qor
{

void HallConvolution::prepare(double sampleRate, int maxBlockSize)
{
    for (HallConvolver** c : {&current, &incoming})
    {
        // Handing it to the worker comes first; only when all four return slots are full is it
        // freed here.
        if (*c != nullptr && !handOff.retire(*c))
            delete *c; // not the audio thread: it may wait for the threads
        *c = nullptr;
    }
    preparedRate = sampleRate;
    preparedBlockSize = maxBlockSize;
    // At 48000 Hz, 0.05 s gives 2400 samples; the floor of 1 keeps the gain division in process
    // from dividing by zero.
    fadeLength = std::max(1, (int)std::lround(crossfadeSeconds * sampleRate));
    fadeLeft.assign((size_t)maxBlockSize, 0.0f);
    fadeRight.assign((size_t)maxBlockSize, 0.0f);
    // Cleared so the first sub-block after this prepare records the thread's priority again for
    // the worker.
    audioThreadNoted = false;
}

void HallConvolution::release()
{
    delete current;
    delete incoming;
    current = incoming = nullptr;
    // Frees directly, so neither the worker nor a block may still be running.
    handOff.clear();
}

void HallConvolution::retire(HallConvolver*& convolver)
{
    if (convolver == nullptr)
        return;
    const bool retired = handOff.retire(convolver);
    jassert(retired); // two slots were free when it was taken
    juce::ignoreUnused(retired);
    convolver = nullptr;
}

void HallConvolution::takeWaiting(bool crossfade)
{
    // Nothing is taken during a crossfade or with fewer than two free slots, so the at most two
    // retires before the next take cannot fail.
    if (incoming != nullptr || !handOff.hasPending() || handOff.freeSpentSlots() < 2)
        return;
    HallConvolver* next = handOff.take();
    if (next == nullptr)
        return;
    if (next->getSampleRate() != preparedRate || next->getMaxBlockSize() < preparedBlockSize)
    {
        // Built before the last prepare: back to the worker, which builds for the new one.
        retire(next);
        reloadWanted = true;
        return;
    }
    // A convolver that has only heard silence has nothing to fade out, so the new one replaces it
    // at once.
    if (crossfade && current != nullptr && current->hasHeardSound())
    {
        incoming = next;
        fadePosition = 0;
        return;
    }
    retire(current);
    current = next;
}

void HallConvolution::reset()
{
    noteAudioThread();
    if (incoming != nullptr)
    {
        retire(current);
        current = incoming;
        incoming = nullptr;
    }
    // A convolver that has heard sound cannot be cleared while its threads run, so it goes back
    // and the hall stays silent until a fresh one arrives.
    if (current != nullptr && current->hasHeardSound())
        retire(current);
    takeWaiting(false);
    if (current == nullptr && !handOff.hasPending())
        reloadWanted = true;
}

void HallConvolution::idle()
{
    noteAudioThread();
    if (incoming != nullptr)
    {
        retire(current);
        current = incoming;
        incoming = nullptr;
    }
    takeWaiting(false);
}

void HallConvolution::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              int n, bool offline)
{
    noteAudioThread();
    takeWaiting(true);
    if (current == nullptr)
    {
        std::fill(outLeft, outLeft + n, 0.0f);
        std::fill(outRight, outRight + n, 0.0f);
        return;
    }
    if (incoming == nullptr)
    {
        current->process(inLeft, inRight, outLeft, outRight, n, offline);
        return;
    }

    // The outgoing convolver writes into the fade buffers, which prepare sized to maxBlockSize.
    current->process(inLeft, inRight, fadeLeft.data(), fadeRight.data(), n, offline);
    incoming->process(inLeft, inRight, outLeft, outRight, n, offline);
    for (int i = 0; i < n; ++i)
    {
        // Linear gain: with fadeLength 2400, fadePosition 2304 and n 128, the gain reaches 1 at i
        // 95 and stays clamped there.
        const float g = std::min(1.0f, (float)(fadePosition + i + 1) / (float)fadeLength);
        outLeft[i] = g * outLeft[i] + (1.0f - g) * fadeLeft[(size_t)i];
        outRight[i] = g * outRight[i] + (1.0f - g) * fadeRight[(size_t)i];
    }
    fadePosition += n;
    if (fadePosition >= fadeLength)
    {
        retire(current);
        current = incoming;
        incoming = nullptr;
    }
}

void HallConvolution::noteAudioThread()
{
    if (audioThreadNoted)
        return;
    audioThreadNoted = true;
    // Two system calls once per prepare: no lock, no allocation.
    sched_param param{};
    // The reset-on-fork flag is masked off so that a FIFO or RR policy carrying it still matches.
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    const bool realtime = (policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam(0, &param) == 0;
    audioRealtimePriority = realtime ? param.sched_priority : 0;
}

} // namespace qor
