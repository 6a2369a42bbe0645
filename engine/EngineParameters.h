#pragma once

namespace qor
{

// Engine::p, the parameter snapshot: the current values of sixteen of the
// processor's parameters in real units (choice index, 0 or 1 for a switch,
// 0..1 for a fader), written at the start of every block. Each name is the
// parameter's id. A value read as "rounded" is floor(x + 0.5).
namespace EngineParam
{
enum : int
{
    material, // material row, rounded
    decay,    // decay scaling of the material
    exciter,  // an Exciter, rounded
    hard,     // hardness 0..1
    inc,      // overall incidentals level: every incidental scales with 4 inc^2
    iContact, // the seven incidental faders
    iBuzz,
    iMount,
    iGlide,
    iCouple,
    iSymp,
    iSlice, // the Rift incidental
    mono,   // a VoiceMode, rounded
    glide,  // portamento; below 0.005 the pitch jumps
    ring,   // ring out at 0.5 and above
    vary,   // per-hit variation 0..1
    count
};
} // namespace EngineParam

constexpr int NUM_PARAMS = 16;
static_assert(EngineParam::count == NUM_PARAMS, "one name per value of the snapshot");

// The values of the "exciter" choice.
namespace Exciter
{
enum : int
{
    mallet,
    pluck,
    bow,
    count
};
} // namespace Exciter

// The values of the "mono" choice.
namespace VoiceMode
{
enum : int
{
    polyphonic,
    mono,   // one voice, every note struck
    legato, // one voice, a note under a held one only moves the pitch
    count
};
} // namespace VoiceMode

} // namespace qor
