#include "SympathyReport.h"

#include "EngineInputs.h"
#include "QorProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qor
{

namespace
{
constexpr int heldNote = 48; // C3
constexpr double strikeSeconds = 0.25;
constexpr double measureSeconds = 1.0;

// The program's parameter snapshot and mode table, as the processor would hand them to its engine.
struct ProgramInputs
{
    double snapshot[NUM_PARAMS];
    ModeTable table;
};

ProgramInputs programInputs(int program, const Overrides& overrides)
{
    QorProcessor processor;
    processor.stopThread(4000);
    processor.setCurrentProgram(program);
    for (const auto& [id, value] : overrides)
        processor.setParameterById(id, value);
    ProgramInputs in;
    for (const auto& source : snapshotSources)
        in.snapshot[source.engine] = (double)processor.rawParameterValues[(size_t)source.parameter]->load();
    static ShapeBuilder builder; // its fixed data is large to make
    builder.build(makeModeTableInputs(modeTableValues(processor.rawParameterValues, 0.0f)), in.table);
    return in;
}

const Voice* voiceOf(const Engine& engine, int note)
{
    for (const auto& v : engine.state().voices)
        if (v.active && v.note == note)
            return &v;
    return nullptr;
}

// The held voice's energy in the slots whose frequency lies within the
// tolerance of a sounding slot of the struck voice.
double sharedEnergy(const Engine& engine, const Voice& held, const Voice& struck)
{
    const auto& s = engine.state();
    const double nyquistLimit = 0.45 * s.fs;
    std::vector<double> struckFrequencies;
    const double fs0 = struck.f0 * s.bendMul * struck.glide;
    for (int j = 0; j < s.nSlots; ++j)
        if (s.gi[j] != 0.0 && fs0 * s.ratio[j] < nyquistLimit)
            struckFrequencies.push_back(fs0 * s.ratio[j]);
    const double fh0 = held.f0 * s.bendMul * held.glide;
    double sum = 0.0;
    for (int k = 0; k < s.nSlots; ++k)
    {
        const double f = fh0 * s.ratio[k];
        if (s.gi[k] == 0.0 || f >= nyquistLimit)
            continue;
        for (const double g : struckFrequencies)
            if (std::fabs(f / g - 1.0) <= sympathySharedTolerance)
            {
                sum += held.x[k] * held.x[k] + held.y[k] * held.y[k];
                break;
            }
    }
    return sum;
}

// The distance of the closest pair of driven partials, one of each voice,
// in bandwidths of the held voice's partial.
double closestPair(const Engine& engine, const Voice& held, const Voice& struck)
{
    constexpr double drivenFloor = 1e-4; // strike gain squared; the table's sum is 1
    const auto& s = engine.state();
    const double fs0 = struck.f0 * s.bendMul * struck.glide;
    const double fh0 = held.f0 * s.bendMul * held.glide;
    double closest = 1e300;
    for (int k = 0; k < s.nSlots; ++k)
    {
        const double loss = 1.0 - (held.a[k] * held.a[k] + held.b[k] * held.b[k]);
        if (s.gi[k] * s.gi[k] < drivenFloor || !(loss > 0.0 && loss < 1.0))
            continue;
        const double bandwidth = loss * s.fs / (2.0 * M_PI); // Hz
        for (int j = 0; j < s.nSlots; ++j)
            if (s.gi[j] * s.gi[j] >= drivenFloor)
                closest = std::min(closest, std::fabs(fh0 * s.ratio[k] - fs0 * s.ratio[j]) / bandwidth);
    }
    return closest;
}

struct Measured
{
    double energy = 0.0;
    double closest = 0.0;
};

// The held voice's shared energy summed over the control points of the
// second after the strike; the closest driven pair at its start.
Measured heldShare(const ProgramInputs& in, double heldVelocity, double iSymp, int struckNote)
{
    auto engine = std::make_unique<Engine>();
    for (int i = 0; i < NUM_PARAMS; ++i)
        engine->setParameter(i, in.snapshot[i]);
    engine->setParameter(EngineParam::iSymp, iSymp);
    engine->reset(presetRenderRate);
    engine->setTable(in.table);

    double left[SLICE_MAX], right[SLICE_MAX];
    auto render = [&](double seconds, const auto& afterSlice)
    {
        for (int t = 0; t < (int)std::lround(seconds * presetRenderRate); t += SLICE_MAX)
        {
            engine->process(left, right, SLICE_MAX);
            afterSlice();
        }
    };
    engine->noteOn(heldNote, heldVelocity);
    render(strikeSeconds, [] {});
    engine->noteOn(struckNote, sympathyStruckVelocity);
    Measured m;
    bool first = true;
    render(measureSeconds,
           [&]
           {
               const Voice* held = voiceOf(*engine, heldNote);
               const Voice* struck = voiceOf(*engine, struckNote);
               if (held == nullptr || struck == nullptr)
                   return;
               m.energy += sharedEnergy(*engine, *held, *struck);
               if (first)
                   m.closest = closestPair(*engine, *held, *struck);
               first = false;
           });
    return m;
}

IntervalHeard heard(const ProgramInputs& in, double heldVelocity, int struckNote)
{
    const Measured on = heldShare(in, heldVelocity, 1.0, struckNote);
    const Measured off = heldShare(in, heldVelocity, 0.0, struckNote);
    IntervalHeard result;
    result.gainDb = on.energy > 0.0 && off.energy > 0.0 ? 10.0 * std::log10(on.energy / off.energy) : 0.0;
    result.closestPairBandwidths = off.closest;
    return result;
}
} // namespace

SympathyHeard sympathyHeard(int program, double heldVelocity, const Overrides& overrides)
{
    const ProgramInputs in = programInputs(program, overrides);
    return {heard(in, heldVelocity, heldNote + 12), heard(in, heldVelocity, heldNote + 7)};
}

} // namespace qor
