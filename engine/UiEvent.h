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

} // namespace qor
