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

bool writeTextFileSafely(const juce::File& target, const juce::String& text, bool crlf)
{
    juce::String body = text;
    if (crlf)
        body = body.replace("\r\n", "\n").replace("\n", "\r\n");
    const auto utf8 = body.toUTF8();
    return writeDataFileSafely(target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

} // namespace qor
