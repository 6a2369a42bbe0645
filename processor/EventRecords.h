#pragma once

#include "UiEvent.h"

#include <cstdint>

namespace qor
{

constexpr int NUM_MIDI_CONTROLLERS = 128; // controller numbers 0..127

// A MIDI controller for the worker: a learned controller moved, or a
// controller arrived while MIDI learn was armed.
enum ControllerEventType : int32_t
{
    Mapped = 0,
    Learn = 1
};

struct ControllerEvent
{
    int32_t type;       // ControllerEventType
    int32_t controller; // 0..127
    int32_t value;      // 0..127
};

} // namespace qor
