/*
 * Builds the manual's bytes and destination from the embedded resource and the private cache
 * folder, and writes them out on request.
 */
#include "ManualFile.h"

#include "PrivateFolder.h"
#include "QorWebData.h"
#include "SafeFileWrite.h"

namespace qor
{

bool ManualFile::write() const
{
    if (data == nullptr || size == 0 || target == juce::File())
        return false;
    return writeDataFileSafely(target, data, size);
}

ManualFile ManualFile::embedded()
{
    ManualFile manual;
    int size = 0;
    manual.data = QorWebData::getNamedResource("manual_html", size);
    // A missing resource or a size of zero or less leaves size 0, which write() refuses.
    manual.size = manual.data != nullptr && size > 0 ? (size_t)size : 0;

    const auto folder = getPrivateCacheFolder("manual");
    if (folder != juce::File())
        manual.target = folder.getChildFile(fileName);
    return manual;
}

} // namespace qor
