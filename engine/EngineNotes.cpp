// Note logic: voice choice, mono and legato stack, key release, damper,
// sustain pedal and panic.
#include "Engine.h"
#include "NoteMath.h"

#include <algorithm>

namespace qor
{

void Engine::resetVoice(Voice& v, int note)
{
    for (int k = 0; k < M; ++k)
        v.x[k] = v.y[k] = 0.0;
    v.us = v.vs = v.E = v.Es = 0.0;
    v.glide = 1.0;
    v.d = 0.0;
    v.pkx = v.pky = 0.0;
    v.pkOn = false;
    v.bEnv = 0.0;
    v.th = 0;
    v.kmax = nSlots;
    v.note = note;
    v.f0 = v.fT = noteFrequency(note);
    v.active = true;
    v.fresh = true;
    updateVoice(v);
}

void Engine::noteOn(int note, double velocity)
{
    const int mode = rounded(p[EngineParam::mono]);
    velocity = std::min(1.0, std::max(0.01, velocity)); // also maps NaN to 0.01
    lastNote = note;
    // The control clock starts at the first note after a reset: silence rendered before it
    // (blocks a host plays between a prepare and a render) moves no control point.
    if (!clockStarted)
    {
        controlPhase = 0;
        clockStarted = true;
    }

    if (mode == VoiceMode::mono || mode == VoiceMode::legato)
    {
        monoNoteOn(note, velocity, mode);
        return;
    }

    Voice* chosen = nullptr;
    for (auto& v : voices)
        if (v.active && v.note == note)
        {
            chosen = &v; // re-strike: the modes keep ringing
            break;
        }
    if (chosen == nullptr)
    {
        for (auto& v : voices)
            if (!v.active)
            {
                chosen = &v;
                break;
            }
        if (chosen == nullptr)
        {
            // Steal the quietest voice, preferring released ones.
            double best = 0.0;
            for (auto& v : voices)
            {
                const double score = v.E + (v.held ? 10.0 : 0.0) + (v.sust ? 1.0 : 0.0);
                if (chosen == nullptr || score < best)
                {
                    chosen = &v;
                    best = score;
                }
            }
        }
        resetVoice(*chosen, note);
    }

    Voice& v = *chosen;
    v.fT = v.f0; // no portamento in polyphonic play
    v.held = true;
    v.sust = false;
    v.dT = 0.0;
    v.dRate = 1.0 / (0.004 * fs); // a closing damper lifts within 4 ms
    startExciter(v, velocity);
}

void Engine::removeFromStack(int note)
{
    for (int i = 0; i < monoN; ++i)
        if (monoStack[i] == note)
        {
            for (int j = i; j + 1 < monoN; ++j)
                monoStack[j] = monoStack[j + 1];
            --monoN;
            return;
        }
}

void Engine::monoNoteOn(int note, double velocity, int mode)
{
    removeFromStack(note);
    if (monoN < MONO_STACK)
        monoStack[monoN++] = note; // a 33rd note still plays but is not remembered

    Voice& v = voices[0];
    const bool was = v.active;
    const bool legato = mode == VoiceMode::legato && was && monoN >= 2;

    if (!was)
        resetVoice(v, note);
    v.fT = noteFrequency(note);
    if (!was || p[EngineParam::glide] < 0.005)
        v.f0 = v.fT;

    v.note = note;
    v.held = true;
    v.sust = false;
    v.dT = 0.0;
    v.dRate = 1.0 / (0.004 * fs);
    v.fresh = true;
    monoVel = velocity;

    if (!legato)
        startExciter(v, velocity);
}

void Engine::monoNoteOff(int note, double rv, int mode)
{
    const int top = monoStack[monoN - 1];
    removeFromStack(note);
    Voice& v = voices[0];

    if (monoN == 0)
    {
        if (v.active && v.held)
            release(v, rv);
    }
    else if (note == top && v.active)
    {
        // Fall back to the note below the top; mono strikes it again, legato only moves.
        const int nn = monoStack[monoN - 1];
        v.note = nn;
        v.fT = noteFrequency(nn);
        if (p[EngineParam::glide] < 0.005)
            v.f0 = v.fT;
        v.fresh = true;
        if (mode == VoiceMode::mono)
            startExciter(v, 0.85 * monoVel);
    }
}

void Engine::noteOff(int note, double releaseVelocity)
{
    const int mode = rounded(p[EngineParam::mono]);
    if ((mode == VoiceMode::mono || mode == VoiceMode::legato) && monoN > 0)
    {
        monoNoteOff(note, releaseVelocity, mode);
        return;
    }
    for (auto& v : voices)
        if (v.active && v.note == note && v.held)
            release(v, releaseVelocity);
}

void Engine::release(Voice& v, double rv)
{
    v.held = false;
    if (p[EngineParam::ring] >= 0.5)
        return; // ring out: no damper, no pedal needed
    if (sus)
        v.sust = true;
    else
        damp(v, rv);
}

void Engine::damp(Voice& v, double rv)
{
    rv = std::min(1.0, std::max(0.05, rv));
    v.dT = 1.0;
    v.dRate = 1.0 / (fs * 0.06 * std::pow(0.1, rv)); // closes in 0.06 * 0.1^rv s
    v.th = rounded(0.004 * fs);
}

void Engine::sustain(bool down)
{
    if (down == sus)
        return;
    sus = down;
    for (auto& v : voices)
    {
        if (!v.active || v.held)
            continue;
        if (down)
        {
            // Catch released voices, also those whose damper is closing.
            v.sust = true;
            v.dT = 0.0;
            v.dRate = 1.0 / (0.01 * fs);
        }
        else if (v.sust)
        {
            v.sust = false;
            damp(v, 0.4);
        }
    }
}

void Engine::panic()
{
    monoN = 0;
    for (auto& v : voices)
    {
        v.active = false;
        v.ex = Excitation::none;
    }
}

} // namespace qor
