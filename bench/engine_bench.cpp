// Voice engine speed: 16 held voices of 256 sounding slots (Aether, longest
// decay) at 48 kHz, rendered in 128-sample slices; and the coefficient
// recompute path (Glide incidental on, a pitch bend every 32 samples) against
// the same 32-sample slicing without it. Counters: ns_per_mode_sample is the
// render time per slot and sample; core_share is render time over real time.
//
// Anchors, to compare runs on a loaded or differently clocked machine: the
// time this core needs for the fused multiply-adds of one slot-sample (a held
// slot takes eight FMA-class operations per four slots: two 256-bit or one
// 512-bit instruction per slot) when they are all independent. Report the
// render figures as ratios to the AVX2 anchor measured in the same run.
// Where Faust is installed, also the same table as Faust-compiled banks (16
// banks of 256 slots in 128-sample blocks, bench/faust): the fastest is the
// anchor.
#include "CpuFeatures.h"
#include "Engine.h"
#include "ModeBank.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>
#include <memory>

#if defined(QOR_FAUST_ANCHORS)
#include "FaustAnchor.h"
#endif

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

std::unique_ptr<Engine> heldVoices(bool glide, const ModeBankPath* path, double exciter = 0.0)
{
    auto e = std::make_unique<Engine>();
    const double p[NUM_PARAMS] = {11, 1, exciter, 1.0, glide ? 1.0 : 0.0, 0, 0, 0, glide ? 1.0 : 0.0, 0, 0, 0,
                                  0,  0, 0,       0};
    for (int i = 0; i < NUM_PARAMS; ++i)
        e->setParameter(i, p[i]);
    if (path)
        e->useKernels(*path, e->state().slotCoefficients);
    e->reset(FS);
    e->setTable(fullTable());
    for (int v = 0; v < NV; ++v)
        e->noteOn(30 + v, 0.9);
    double l[SLICE_MAX], r[SLICE_MAX];
    for (int i = 0; i < 375; ++i) // one second: the mallets are off, every slot still rings
        e->process(l, r, SLICE_MAX);
    return e;
}

// path: the mode-bank path to run, or nullptr for the one the engine chooses.
void renderSlices(benchmark::State& state, bool glide, bool bendEachSlice, int slice,
                  const ModeBankPath* path = nullptr, double exciter = 0.0)
{
    auto e = heldVoices(glide, path, exciter);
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
        modeSamples += static_cast<long long>(e->state().nModes) * slice;
        samples += slice;
    }
    state.counters["modes_per_sample"] = e->state().nModes;
    state.counters["ns_per_mode_sample"] = benchmark::Counter(
        static_cast<double>(modeSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(samples) / FS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HeldVoices(benchmark::State& state)
{
    renderSlices(state, false, false, SLICE_MAX);
}

void BM_HeldVoicesPortable(benchmark::State& state)
{
    renderSlices(state, false, false, SLICE_MAX, &modeBankPortable);
}

void BM_HeldVoicesAvx2(benchmark::State& state)
{
    if (!avx2Available())
        state.SkipWithError("not supported by this processor");
    else
        renderSlices(state, false, false, SLICE_MAX, &modeBankAvx2);
}

// Bowed: the exciter drives every slot at every sample.
void BM_HeldVoicesBowed(benchmark::State& state)
{
    renderSlices(state, false, false, SLICE_MAX, nullptr, 2.0);
}

void BM_Slices32(benchmark::State& state)
{
    renderSlices(state, false, false, 32);
}

void BM_Slices32GlideAndBend(benchmark::State& state)
{
    renderSlices(state, true, true, 32);
}

#if defined(__x86_64__)
// Twelve independent chains: enough to keep two FMA pipes of four cycles'
// latency busy. Each pass of the loop is twelve instructions.
__attribute__((target("avx2,fma"))) double chains256(long long passes)
{
    const __m256d m = _mm256_set1_pd(0.999999), c = _mm256_set1_pd(1e-6);
    __m256d acc[12];
    for (auto& v : acc)
        v = _mm256_set1_pd(1.0);
    for (long long i = 0; i < passes; ++i)
#pragma GCC unroll 12
        for (auto& v : acc)
            v = _mm256_fmadd_pd(v, m, c);
    __m256d s = acc[0];
    for (int j = 1; j < 12; ++j)
        s = _mm256_add_pd(s, acc[j]);
    return _mm256_cvtsd_f64(s);
}

__attribute__((target("avx512f"))) double chains512(long long passes)
{
    const __m512d m = _mm512_set1_pd(0.999999), c = _mm512_set1_pd(1e-6);
    __m512d acc[12];
    for (auto& v : acc)
        v = _mm512_set1_pd(1.0);
    for (long long i = 0; i < passes; ++i)
#pragma GCC unroll 12
        for (auto& v : acc)
            v = _mm512_fmadd_pd(v, m, c);
    __m512d s = acc[0];
    for (int j = 1; j < 12; ++j)
        s = _mm512_add_pd(s, acc[j]);
    return _mm512_cvtsd_f64(s);
}

// slotsPerInstruction: how many slot-samples one instruction of this width
// serves in the mode bank (a half for 256 bits, one for 512 bits).
void fmaLimit(benchmark::State& state, bool supported, double (*chains)(long long),
              double slotsPerInstruction)
{
    if (!supported)
    {
        state.SkipWithError("not supported by this processor");
        return;
    }
    constexpr long long passes = 100000;
    long long slotSamples = 0;
    for (auto _ : state)
    {
        long long n = passes;
        benchmark::DoNotOptimize(n); // keeps the call inside the timed loop
        benchmark::DoNotOptimize(chains(n));
        slotSamples += static_cast<long long>(passes * 12 * slotsPerInstruction);
    }
    state.counters["ns_per_mode_sample"] = benchmark::Counter(
        static_cast<double>(slotSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Avx2Limit(benchmark::State& state)
{
    __builtin_cpu_init();
    fmaLimit(state, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"), chains256, 0.5);
}

void BM_Avx512Limit(benchmark::State& state)
{
    __builtin_cpu_init();
    fmaLimit(state, __builtin_cpu_supports("avx512f"), chains512, 1.0);
}

BENCHMARK(BM_Avx2Limit);
BENCHMARK(BM_Avx512Limit);
#endif

#if defined(QOR_FAUST_ANCHORS)
void faustBanks(benchmark::State& state, std::unique_ptr<FaustAnchor> (*make)())
{
    constexpr int banks = NV, slots = 256, block = SLICE_MAX;
    std::unique_ptr<FaustAnchor> bank[banks];
    for (auto& b : bank)
    {
        b = make();
        b->init(static_cast<int>(FS));
    }
    // A steady small noise keeps every slot ringing well above denormal numbers.
    double input[block], left[block], right[block];
    uint32_t seed = 1;
    for (double& u : input)
    {
        seed = seed * 1664525u + 1013904223u;
        u = 1e-3 * (static_cast<int32_t>(seed) / 2147483648.0);
    }
    double* in[1] = {input};
    double* out[2] = {left, right};
    for (int i = 0; i < 375; ++i) // one second, as the held voices
        for (auto& b : bank)
            b->compute(block, in, out);
    long long slotSamples = 0;
    for (auto _ : state)
    {
        for (auto& b : bank)
            b->compute(block, in, out);
        benchmark::DoNotOptimize(left[0]);
        slotSamples += static_cast<long long>(banks) * slots * block;
    }
    state.counters["ns_per_mode_sample"] = benchmark::Counter(
        static_cast<double>(slotSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(faustBanks, RotationScalar, makeFaustBankRotationScalar);
BENCHMARK_CAPTURE(faustBanks, RotationVector, makeFaustBankRotationVector);
BENCHMARK_CAPTURE(faustBanks, BiquadScalar, makeFaustBankBiquadScalar);
BENCHMARK_CAPTURE(faustBanks, BiquadVector, makeFaustBankBiquadVector);
#endif

} // namespace

BENCHMARK(BM_HeldVoices);
BENCHMARK(BM_HeldVoicesPortable);
BENCHMARK(BM_HeldVoicesAvx2);
BENCHMARK(BM_HeldVoicesBowed);
BENCHMARK(BM_Slices32);
BENCHMARK(BM_Slices32GlideAndBend);
