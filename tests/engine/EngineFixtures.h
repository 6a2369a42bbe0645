#pragma once

#include "Engine.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace qor
{

// The tests' one way past the engine's public operations, for setting up a
// case that playing reaches only slowly or by chance: its state (a voice's
// energy, a damper half closed, a material law), a knock train on demand and
// a voice's coefficients recomputed now. Reading needs no hook: Engine::state().
struct EngineTestAccess
{
    static EngineState& state(Engine& e) { return e; }
    static void train(Engine& e, int cnt, double gap, double amp) { e.train(cnt, gap, amp); }
    static void updateVoice(Engine& e, Voice& v) { e.updateVoice(v); }
};

} // namespace qor

namespace qor::test
{

// The engine's generator, independent of the engine: seed after n draws.
inline uint32_t lcgAdvance(uint32_t seed, int n)
{
    for (int i = 0; i < n; ++i)
        seed = seed * 1664525u + 1013904223u;
    return seed;
}

// Plain settings: Steel, mid decay, mallet, mid hardness, no incidentals,
// polyphonic, no glide, no ring out, no variation.
inline void plainParams(Engine& e)
{
    for (int i = 0; i < NUM_PARAMS; ++i)
        e.setParameter(i, 0.0);
    e.setParameter(EngineParam::material, 1); // Steel
    e.setParameter(EngineParam::decay, 0.5);
    e.setParameter(EngineParam::exciter, Exciter::mallet);
    e.setParameter(EngineParam::hard, 0.5);
}

// A table of n slots spread from ratio 1 to about 1 + 0.7 (n - 1), unit strike
// energy and fixed pickup gains of both signs.
inline ModeTable spreadTable(int n = M)
{
    ModeTable t;
    const double g = 1.0 / std::sqrt(static_cast<double>(n));
    for (int k = 0; k < M; ++k)
    {
        if (k >= n)
        {
            t.ratio[k] = 1.0f;
            continue;
        }
        t.ratio[k] = static_cast<float>(1.0 + 0.7 * k + 0.01 * std::sin(1.7 * k));
        t.strikeGain[k] = static_cast<float>(g * (k % 3 == 0 ? 1.0 : 0.8));
        t.leftGain[k] = static_cast<float>(0.3 * std::cos(0.9 * k));
        t.rightGain[k] = static_cast<float>(0.3 * std::sin(0.9 * k + 0.4));
    }
    t.strange = 0.5;
    return t;
}

// A table with one sounding slot 0.
inline ModeTable oneSlotTable(float ratio, float strike = 1.0f, float pickup = 0.2f)
{
    ModeTable t;
    for (int k = 0; k < M; ++k)
        t.ratio[k] = 1.0f;
    t.ratio[0] = ratio;
    t.strikeGain[0] = strike;
    t.leftGain[0] = pickup;
    t.rightGain[0] = pickup;
    return t;
}

inline std::unique_ptr<Engine> makeEngine(const ModeTable& table, double fs = 48000.0)
{
    auto e = std::make_unique<Engine>();
    plainParams(*e);
    e->reset(fs);
    e->setTable(table);
    return e;
}

// Renders `samples` samples in slices of at most `slice`.
struct Render
{
    double left[SLICE_MAX];
    double right[SLICE_MAX];

    template <typename AfterSlice> void run(Engine& e, int samples, int slice, AfterSlice&& after)
    {
        while (samples > 0)
        {
            const int n = samples < slice ? samples : slice;
            e.process(left, right, n);
            after(n);
            samples -= n;
        }
    }
    void run(Engine& e, int samples, int slice = SLICE_MAX)
    {
        run(e, samples, slice, [](int) {});
    }
};

} // namespace qor::test
