#pragma once

#include <cstdint>

namespace qor
{

// A page event for the audio thread: note (velocity 0 = note-off), panic or sustain.
enum UiEventType : int32_t
{
    Note = 0,
    Panic = 1,
    Sustain = 2
};

struct UiEvent
{
    int32_t type;   // UiEventType
    int32_t value;  // Note: note number; Sustain: 1 down, 0 up; Panic: 0
    float velocity; // Note: 0..1, 0 means note-off
};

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
