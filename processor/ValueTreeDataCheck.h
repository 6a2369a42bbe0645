#pragma once

#include <cstddef>

namespace qor
{

// Trees nested deeper than this (children and arrays of values together) are
// refused; JUCE's VST3 wrapper writes one level.
constexpr int maxValueTreeDataDepth = 32;

// Whether juce::ValueTree::readFromData may be given the bytes: the tree they
// begin with is whole, every count and size in it fits in the bytes that
// follow, every name and text is well-formed UTF-8 and the nesting is no deeper
// than maxValueTreeDataDepth. JUCE's reader trusts the counts: a damaged one
// has it loop for billions of entries or reserve gigabytes. What follows the
// tree is not looked at, as JUCE does not read it.
bool isReadableValueTreeData(const void* data, size_t size);

} // namespace qor
