#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// The built-in manual written out as a file for the user's browser.
struct ManualFile
{
    static constexpr const char* fileName = "Quorlith Instruments One - Manual.html";

    const void* data = nullptr; // the page's bytes; none when the build has no manual
    size_t size = 0;
    juce::File target; // invalid when there is no private folder for it

    // Writes the bytes over the target safely. False when there is nothing to
    // write, no target, or the write failed.
    bool write() const;

    // The embedded manual.html, to be written into the private per-user folder.
    static ManualFile embedded();
};

} // namespace qor
