/*
 * Turns a name the page suggests into a plain preset file name, and reads an imported file's text
 * only when it is a regular file no larger than maxPresetFileBytes. The two functions work
 * independently, and each gives a default name or empty text instead of an error.
 */
#include "PresetFiles.h"

#include <sys/stat.h>

namespace qor
{

juce::String legalPresetFileName(const juce::String& suggested)
{
    // Both separators are cut, so "a\\b.json" and "a/b.json" both leave "b.json".
    auto name = suggested.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);

    juce::String kept;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Drops C0 control characters and DEL and keeps every character from 0x80 up.
        if (c >= 0x20 && c != 0x7f)
            kept += juce::String::charToString(c);
    }
    const juce::String ending(".json");
    if (kept.endsWith(ending))
        kept = kept.dropLastCharacters(ending.length());
    // kept[0] of an empty string is 0, which is not whitespace, so the loop ends there; ". .x"
    // becomes "x".
    while (kept.startsWithChar('.') || juce::CharacterFunctions::isWhitespace(kept[0]))
        kept = kept.substring(1);

    // Keep whole characters within the byte limit.
    constexpr size_t maxStemBytes = 200;
    // dropLastCharacters removes whole characters, so a multi-byte character is never split.
    while (kept.getNumBytesAsUTF8() > maxStemBytes)
        kept = kept.dropLastCharacters(1);
    // A cut that ends after a space would otherwise leave "name .json".
    kept = kept.trimEnd();

    if (kept.isEmpty())
        return "preset.quorlith.json";
    return kept + ending;
}

juce::String readPresetFileText(const juce::File& file)
{
    // Only a regular file: opening a FIFO or a device could block or never end.
    struct stat st
    {
    };
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::stat(path.toRawUTF8(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    // Asking for one byte past the limit tells a file that is too large apart from one exactly at
    // the limit.
    in.readIntoMemoryBlock(bytes, maxPresetFileBytes + 1);
    if ((juce::int64)bytes.getSize() > maxPresetFileBytes)
        return {};
    return juce::String::createStringFromData(bytes.getData(), (int)bytes.getSize());
}

} // namespace qor
