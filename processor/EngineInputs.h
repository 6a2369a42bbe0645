#pragma once

#include "EngineParameters.h"
#include "ModeTableInputs.h"
#include "ParameterTable.h"

#include <array>
#include <atomic>
#include <iterator>

namespace qor
{

// The processor's raw parameter values in real units, in table order.
using RawParameterValues = std::array<std::atomic<float>*, NUM_PARAMETERS>;

// Where each value of the engine's parameter snapshot comes from.
struct SnapshotSource
{
    int engine;    // EngineParam
    int parameter; // ParamIndex
};
constexpr SnapshotSource snapshotSources[] = {
    {EngineParam::material, ParamIndex::material}, {EngineParam::decay, ParamIndex::decay},
    {EngineParam::exciter, ParamIndex::exciter},   {EngineParam::hard, ParamIndex::hard},
    {EngineParam::inc, ParamIndex::inc},           {EngineParam::iContact, ParamIndex::iContact},
    {EngineParam::iBuzz, ParamIndex::iBuzz},       {EngineParam::iMount, ParamIndex::iMount},
    {EngineParam::iGlide, ParamIndex::iGlide},     {EngineParam::iCouple, ParamIndex::iCouple},
    {EngineParam::iSymp, ParamIndex::iSymp},       {EngineParam::iSlice, ParamIndex::iSlice},
    {EngineParam::mono, ParamIndex::mono},         {EngineParam::glide, ParamIndex::glide},
    {EngineParam::ring, ParamIndex::ring},         {EngineParam::vary, ParamIndex::vary},
};
static_assert(std::size(snapshotSources) == NUM_PARAMS, "one source per snapshot value");

// Every snapshot value is written once: the sources list each engine index once, in order.
constexpr bool sourcesInEngineOrder()
{
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (snapshotSources[i].engine != i)
            return false;
    return true;
}
static_assert(sourcesInEngineOrder(), "snapshot sources in EngineParam order");

// The values a mode table is built from: eight parameters and the modulation wheel.
inline ModeTableParameterValues modeTableValues(const RawParameterValues& raw, float modWheel)
{
    ModeTableParameterValues values;
    values.shape = raw[ParamIndex::shape]->load();
    values.geo = raw[ParamIndex::geo]->load();
    values.pos = raw[ParamIndex::pos]->load();
    values.tune = raw[ParamIndex::tune]->load();
    values.imperf = raw[ParamIndex::imperf]->load();
    values.material = raw[ParamIndex::material]->load();
    values.exciter = raw[ParamIndex::exciter]->load();
    values.hard = raw[ParamIndex::hard]->load();
    values.modWheel = modWheel;
    return values;
}

} // namespace qor
