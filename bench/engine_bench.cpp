// Voice engine speed: 16 held voices of 256 sounding slots (Aether, longest
// decay) at 48 kHz, rendered in 128-sample slices; and the coefficient
// recompute path (Glide incidental on, a pitch bend every 32 samples) against
// the same 32-sample slicing without it. Counters: ns_per_mode_sample is the
// render time per slot and sample; core_share is render time over real time.
#include "Engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace qor;

namespace
{

constexpr double FS = 48000.0;

ModeTable fullTable()
{
    ModeTable t;
    const double g = 1.0 / 16.0;
    for (int k = 0; k < M; ++k)
    {
        t.ratio[k] =
            static_cast<float>(1.0 + 0.7 * k + 0.01 * std::sin(1.7 * k)); // top slot under 0.45 fs at 110 Hz
        t.strikeGain[k] = static_cast<float>(g);
        t.leftGain[k] = static_cast<float>(0.3 * std::cos(0.9 * k));
        t.rightGain[k] = static_cast<float>(0.3 * std::sin(0.9 * k + 0.4));
    }
    return t;
}

std::unique_ptr<Engine> heldVoices(bool glide, bool portable, double exciter = 0.0)
{
    auto e = std::make_unique<Engine>();
    const double p[NUM_PARAMS] = {11, 1, exciter, 1.0, glide ? 1.0 : 0.0, 0, 0, 0, glide ? 1.0 : 0.0, 0, 0, 0,
                                  0,  0, 0,       0};
    for (int i = 0; i < NUM_PARAMS; ++i)
        e->p[i] = p[i];
    if (portable)
        e->modeBankStep = modeBankStepPortable;
    e->reset(FS);
    e->setTable(fullTable());
    for (int v = 0; v < NV; ++v)
        e->noteOn(30 + v, 0.9);
    double l[SLICE_MAX], r[SLICE_MAX];
    for (int i = 0; i < 375; ++i) // one second: the mallets are off, every slot still rings
        e->process(l, r, SLICE_MAX);
    return e;
}

void renderSlices(benchmark::State& state, bool glide, bool bendEachSlice, int slice, bool portable,
                  double exciter = 0.0)
{
    auto e = heldVoices(glide, portable, exciter);
    double l[SLICE_MAX], r[SLICE_MAX];
    long long modeSamples = 0, samples = 0;
    double bendValue = 0.0;
    for (auto _ : state)
    {
        if (bendEachSlice)
        {
            bendValue = bendValue > 0.0 ? -0.01 : 0.01;
            e->bend(bendValue);
        }
        e->process(l, r, slice);
        benchmark::DoNotOptimize(l[0]);
        modeSamples += static_cast<long long>(e->nModes) * slice;
        samples += slice;
    }
    state.counters["modes_per_sample"] = e->nModes;
    state.counters["ns_per_mode_sample"] = benchmark::Counter(
        static_cast<double>(modeSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(samples) / FS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HeldVoices(benchmark::State& state)
{
    renderSlices(state, false, false, SLICE_MAX, false);
}

void BM_HeldVoicesPortable(benchmark::State& state)
{
    renderSlices(state, false, false, SLICE_MAX, true);
}

// Bowed: the exciter drives every slot at every sample.
void BM_HeldVoicesBowed(benchmark::State& state)
{
    renderSlices(state, false, false, SLICE_MAX, false, 2.0);
}

void BM_Slices32(benchmark::State& state)
{
    renderSlices(state, false, false, 32, false);
}

void BM_Slices32GlideAndBend(benchmark::State& state)
{
    renderSlices(state, true, true, 32, false);
}

} // namespace

BENCHMARK(BM_HeldVoices);
BENCHMARK(BM_HeldVoicesPortable);
BENCHMARK(BM_HeldVoicesBowed);
BENCHMARK(BM_Slices32);
BENCHMARK(BM_Slices32GlideAndBend);
