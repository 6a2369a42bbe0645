#pragma once

#include "EventRecords.h"

#include <juce_core/juce_core.h>

#include <array>

namespace qor
{

// Merges one instance's changes into a per-user file as another instance may
// have left it, so that no instance's save loses another's work.

// A page's changes to the user-preset list, each save carrying those of one
// action of the user (Save new, a delete, an imported file).
struct UserPresetChanges
{
    juce::Array<juce::var> put;     // presets added or changed
    juce::Array<juce::var> removed; // presets deleted, as the page had them

    bool isEmpty() const { return put.isEmpty() && removed.isEmpty(); }
};

// The list `current` (the file as it is now) after a page's changes:
// - a deleted preset goes: the first element equal to it (as JSON text), so a
//   preset changed elsewhere since the page received it stays;
// - a put preset replaces the first element of its name in place, or is
//   appended (an element that is no named object is appended);
// - everything else stays as it is, in its order.
juce::Array<juce::var> mergeUserPresets(const juce::Array<juce::var>& current,
                                        const UserPresetChanges& changes);

// A learn map: for each controller 0..127 its parameter index, or -1.
using ControllerMap = std::array<int, NUM_MIDI_CONTROLLERS>;

// The learn map after this instance's changes: `before` is the map the file
// held when this instance last read or wrote it, `local` this instance's map,
// `now` the file's map now.
// - A controller learned here takes its parameter.
// - A controller cleared here is cleared, unless it was assigned anew elsewhere.
// - A parameter learned here keeps only the controllers it has here.
// - Every other mapping of `now` stays.
ControllerMap mergeMidiLearn(const ControllerMap& before, const ControllerMap& local,
                             const ControllerMap& now);

} // namespace qor
