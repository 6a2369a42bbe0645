/*
 * Makes per-user folders of mode 0700 under the XDG cache directory, and rejects one that is a
 * symbolic link, not a directory, or owned by another user. getPrivateCacheFolder picks the cache
 * root, then passes the product folder and then the child to makePrivateFolder, in that order,
 * because the child's mkdir needs its parent.
 */
#include "PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qor
{

bool makePrivateFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (!juce::File::isAbsolutePath(path))
        return false;

    // An existing path is accepted here and checked below; the umask can also narrow mkdir's mode.
    if (::mkdir(path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat st = {};
    // lstat does not follow a symbolic link, so a link fails S_ISDIR.
    if (::lstat(path.toRawUTF8(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.toRawUTF8(), 0700) != 0)
        return false;
    return true;
}

juce::File getPrivateCacheFolder(const juce::String& childName)
{
    // A name with "/", or "." or "..", would leave or name the product folder.
    if (childName.isEmpty() || childName.containsChar('/') || childName == "." || childName == "..")
        return {};

    juce::File cacheRoot;
    const auto xdg = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    // An empty or relative XDG_CACHE_HOME falls back to ~/.cache.
    if (juce::File::isAbsolutePath(xdg))
        cacheRoot = juce::File(xdg);
    else
        cacheRoot = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache");

    // The cache root is only created; it is not made private.
    if (!cacheRoot.isDirectory() && !cacheRoot.createDirectory())
        return {};

    const auto productFolder = cacheRoot.getChildFile("Quorlith Instruments One");
    const auto folder = productFolder.getChildFile(childName);
    if (!makePrivateFolder(productFolder) || !makePrivateFolder(folder))
        return {};
    return folder;
}

} // namespace qor
