#pragma once

#include "EngineParameters.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace qor
{

enum class ParameterType : int
{
    Float = 0,
    Choice = 1,
    Bool = 2,
    Int = 3
};

// One row of the fixed parameter table. Values are in real units.
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterType type;
    float minimum;
    float maximum;
    float defaultValue;
    juce::StringArray choices;
    bool global; // player/output setting that programs and presets leave alone
};

constexpr int NUM_PARAMETERS = 34;

// Parameter indices in table order; each name is the parameter's id.
namespace ParamIndex
{
// clang-format off
enum : int
{
    shape, geo, pos, imperf, tune, material, decay, exciter, hard, inc,
    iContact, iBuzz, iMount, iGlide, iCouple, iSymp, iSlice,
    micClose, mic2m, micAud, micAmb, hall, dark,
    mono, glide, ring, vary, body, bodyMix,
    vol, width, pan, velCurve, bendRange,
    count
};
// clang-format on
} // namespace ParamIndex
static_assert(ParamIndex::count == NUM_PARAMETERS, "one name per row of the table");

extern const char* const exciterNames[Exciter::count];
extern const char* const voiceModeNames[VoiceMode::count];

// The table, created on first use and constant afterwards.
const std::vector<ParameterSpec>& getParameterSpecs();

// Index of the row whose id equals `id` exactly, or -1.
int findParameterIndex(const juce::String& id);

juce::StringArray makeShapeChoices();
juce::StringArray makeMaterialChoices();
juce::StringArray makeBodyChoices();

// The value text of float row `index` at real value v, given the current object
// and material indices (already truncated; the formatter applies its own limits).
juce::String formatParameterValue(int index, float v, int shape, int material);

// The string-from-value function of a float parameter: bound to the processor's
// raw parameter values (34 pointers, possibly not yet bound) and a row index.
class ValueToText
{
public:
    ValueToText(const std::atomic<float>* const* rawValues, int index) : raw(rawValues), row(index) {}

    juce::String operator()(float value, int maximumLength) const;

private:
    const std::atomic<float>* const* raw;
    int row;
};

// The inverse of the value text: reads a text typed into a host (with or
// without its unit) back into the real value. Unreadable text gives the default.
float parseParameterText(int index, const juce::String& text, int shape, int material);

// The value-from-string function of a float parameter, bound like ValueToText.
class TextToValue
{
public:
    TextToValue(const std::atomic<float>* const* rawValues, int index) : raw(rawValues), row(index) {}

    float operator()(const juce::String& text) const;

private:
    const std::atomic<float>* const* raw;
    int row;
};

} // namespace qor
