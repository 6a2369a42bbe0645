#include "SafeFileWrite.h"

namespace qor
{

bool writeDataFileSafely(const juce::File& target, const void* data, size_t size)
{
    if (target.isDirectory())
        return false;
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        if (size > 0 && !out.write(data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
        // FileOutputStream buffers: the final write to disk happens in flush;
        // a short write leaves a position that does not match the size.
        if (out.getPosition() != (juce::int64) size)
            return false;
    }
    if (temp.getFile().getSize() != (juce::int64) size)
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

juce::String withCrLfLineEnds(const juce::String& text)
{
    // juce::String::replace copies the whole text for every line: far too slow
    // for a large preset list.
    const char* bytes = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out(size + size / 16 + 16);
    size_t copied = 0;
    bool changed = false;
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
        {
            out.write(bytes + copied, i - copied);
            out.writeByte('\r');
            copied = i;
            changed = true;
        }
    if (!changed)
        return text;
    out.write(bytes + copied, size - copied);
    return out.toUTF8();
}

bool writeTextFileSafely(const juce::File& target, const juce::String& text, bool crlf)
{
    const auto body = crlf ? withCrLfLineEnds(text) : text;
    return writeDataFileSafely(target, body.toRawUTF8(), body.getNumBytesAsUTF8());
}

} // namespace qor
