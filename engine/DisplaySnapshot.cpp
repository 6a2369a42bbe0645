/*
 * Copies each voice's pitch, energy and per-degree amplitude from the engine state into a flat
 * float array for display, behind a head of counts and load.
 */
#include "DisplaySnapshot.h"

#include "Engine.h"

#include <cmath>

namespace qor
{

void fillDisplaySnapshot(const Engine& engine, float load, float* out)
{
    const EngineState& state = engine.state();
    int active = 0;
    for (int v = 0; v < NV; ++v)
    {
        const Voice& voice = state.voices[v];
        float* o = out + VIZ_HEAD + v * VIZ_VOICE;
        // Zeroing an inactive voice keeps values from an earlier snapshot out of this one.
        if (!voice.active)
        {
            for (int i = 0; i < VIZ_VOICE; ++i)
                o[i] = 0.0f;
            continue;
        }
        ++active;
        o[0] = static_cast<float>(voice.f0 * state.bendMul * voice.glide);
        o[1] = static_cast<float>(voice.E);
        for (int l = 0; l < L; ++l)
        {
            // The sum is taken in double over the degree's K slots and then rooted: one slot with
            // x 3 and y 4, and all others 0, gives 5.
            double s = 0.0;
            for (int j = 0; j < K; ++j)
            {
                const int k = K * l + j;
                s += voice.x[k] * voice.x[k] + voice.y[k] * voice.y[k];
            }
            o[2 + l] = static_cast<float>(std::sqrt(s));
        }
    }
    out[0] = 0.0f;
    out[1] = static_cast<float>(active);
    out[2] = static_cast<float>(state.nModes);
    out[3] = static_cast<float>(state.lastNote);
    out[4] = load;
    out[5] = 0.0f;
}

} // namespace qor
