#pragma once

#include "Voice.h"

namespace qor
{

class Engine;

// Display snapshot: a head of VIZ_HEAD floats, then per voice its frequency,
// its energy and the amplitudes of its L degrees.
constexpr int VIZ_HEAD = 6;
constexpr int VIZ_VOICE = 2 + L;
constexpr int VIZ_SIZE = VIZ_HEAD + NV * VIZ_VOICE; // 1062

// Fills out[0, VIZ_SIZE) from the engine after a block:
//   [1] voices active, [2] nModes, [3] lastNote, [4] load; [0] and [5] are 0;
//   per voice v at 6 + 66 v: f0 * bendMul * glide (Hz), E, then per degree l
//   sqrt(sum over its 4 slots of x^2 + y^2), summed in slot order.
// An inactive voice is all zeros.
void fillDisplaySnapshot(const Engine& engine, float load, float* out);

} // namespace qor
