#pragma once

#include "ParameterTable.h"
#include "UserFile.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace qor
{

class QorProcessor;

// The messages the editor sends the page, built from the processor's shared
// fields. Each is a new object whose first property is "t".

// Atomically stores 0 and returns the value that was there.
inline float exchangeWithZero(std::atomic<float>& value)
{
    return value.exchange(0.0f);
}

// A parameter value as the page receives it: a Float rounded to 6 decimals, any
// other type rounded half away from zero to an int. A value that is not a
// finite number gives the parameter's default.
juce::var pageParameterValue(const ParameterSpec& spec, float value);

// {"t": "state", "p": {id: value, ...} in table order, "name": preset name}
juce::DynamicObject::Ptr makeStateMessage(const QorProcessor& processor);

// {"t": "user", "list": the stored user presets, "maxBytes": the largest list
// a "userSave" may carry (UTF-8 bytes of its compact JSON text), "problems":
// the preset file's problems}
juce::DynamicObject::Ptr makeUserMessage(const QorProcessor& processor);

// {"t": "learn", "map": {controller: id, ...}, "learning": id or "",
// "problems": the learn file's problems}
juce::DynamicObject::Ptr makeLearnMessage(const QorProcessor& processor);

// What the user should be told about a per-user file, as a list of objects
// {"file": its name, "problem": "unreadable" (with "why" and "path"), "kept"
// (with "path", where an unreadable file went) or "notSaved" (with "why", a
// fileWriteErrorName)}; empty when all is well.
juce::Array<juce::var> fileProblems(const juce::String& fileName, const UserFile::Notice& notice);

// {"t": "tick", "level", "rate", "mod", "bend", "note", "held", "viz"}. Reads
// and clears the peak level and takes the newest display snapshot, so it is
// made only by the snapshot's one reader.
juce::DynamicObject::Ptr makeTickMessage(QorProcessor& processor);

// True when two ticks tell the page the same apart from the engine load
// (element 4 of "viz"), which only the header's read-out shows.
bool ticksAgreeApartFromLoad(const juce::var& a, const juce::var& b);

} // namespace qor
