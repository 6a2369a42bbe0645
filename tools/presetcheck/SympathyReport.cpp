#include "SympathyReport.h"

#include "EngineInputs.h"
#include "QorProcessor.h"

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
// tolerance of a sounding slot of the struck voice, and how many such slots
// the held voice has.
struct Shared
{
    double energy = 0.0;
    int partials = 0;
};

Shared sharedPartials(const Engine& engine, const Voice& held, const Voice& struck)
{
    const auto& s = engine.state();
    const double nyquistLimit = 0.45 * s.fs;
    std::vector<double> struckFrequencies;
    const double fs0 = struck.f0 * s.bendMul * struck.glide;
    for (int j = 0; j < s.nSlots; ++j)
        if (s.gi[j] != 0.0 && fs0 * s.ratio[j] < nyquistLimit)
            struckFrequencies.push_back(fs0 * s.ratio[j]);
    const double fh0 = held.f0 * s.bendMul * held.glide;
    Shared shared;
    for (int k = 0; k < s.nSlots; ++k)
    {
        const double f = fh0 * s.ratio[k];
        if (s.gi[k] == 0.0 || f >= nyquistLimit)
            continue;
        for (const double g : struckFrequencies)
            if (std::fabs(f / g - 1.0) <= sympathySharedTolerance)
            {
                shared.energy += held.x[k] * held.x[k] + held.y[k] * held.y[k];
                shared.partials += 1;
                break;
            }
    }
    return shared;
}

// The held voice's shared energy summed over the control points of the
// second after the strike; the count of shared partials at its start.
Shared heldShare(const ProgramInputs& in, double iSymp, int struckNote)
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
    engine->noteOn(heldNote, sympathyHeldVelocity / 127.0);
    render(strikeSeconds, [] {});
    engine->noteOn(struckNote, sympathyStruckVelocity / 127.0);
    Shared sum;
    bool first = true;
    render(measureSeconds,
           [&]
           {
               const Voice* held = voiceOf(*engine, heldNote);
               const Voice* struck = voiceOf(*engine, struckNote);
               if (held == nullptr || struck == nullptr)
                   return;
               const Shared now = sharedPartials(*engine, *held, *struck);
               sum.energy += now.energy;
               if (first)
                   sum.partials = now.partials;
               first = false;
           });
    return sum;
}

IntervalHeard heard(const ProgramInputs& in, int struckNote)
{
    const Shared on = heldShare(in, 1.0, struckNote), off = heldShare(in, 0.0, struckNote);
    IntervalHeard result;
    result.gainDb = on.energy > 0.0 && off.energy > 0.0 ? 10.0 * std::log10(on.energy / off.energy) : 0.0;
    result.sharedPartials = off.partials;
    return result;
}
} // namespace

SympathyHeard sympathyHeard(int program, const Overrides& overrides)
{
    const ProgramInputs in = programInputs(program, overrides);
    return {heard(in, heldNote + 12), heard(in, heldNote + 7)};
}

} // namespace qor
