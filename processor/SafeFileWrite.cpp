/*
 * Replaces a file on POSIX systems so a failure leaves the old contents. writeDataFile resolves
 * symbolic links with followLinks and refuses a target that is not a regular file or has no write
 * permission. It writes to a sibling file created exclusively, flushes it, copies the old
 * permission bits and renames it over the target. On any failure the temporary file is unlinked
 * and errno is mapped to a FileWriteError by errorOf. The text helpers convert line ends in one
 * pass and then take the same path.
 */
#include "SafeFileWrite.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor
{
namespace
{

constexpr int maxLinksFollowed = 40; // as the kernel's own path lookup
constexpr mode_t newFileMode = 0666; // narrowed by the process's umask

// Groups errno values by what the user can do: EDQUOT counts as full, while ENOENT counts as a
// folder problem (a missing folder); anything unlisted counts as failed.
FileWriteError errorOf(int error)
{
    switch (error)
    {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileWriteError::full;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
        return FileWriteError::folder;
    case EISDIR:
        return FileWriteError::notAFile;
    default:
        return FileWriteError::failed;
    }
}

// Loops because write may accept fewer bytes than asked. EINTR retries. A zero-byte write sets
// ENOSPC, so errorOf reports the disk as full.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// A new file beside `target` that no other writer uses; -1 with errno set.
int createTemporary(const juce::File& target, juce::File& temporary)
{
    // One counter for the whole process, atomic so concurrent writers in different threads get
    // different names.
    static std::atomic<unsigned> counter{0};
    // Only EEXIST leads to another name; any other open error returns at once. After 100
    // collisions the result is -1 with errno EEXIST, which errorOf reports as failed.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The process id and a count keep writers apart; O_EXCL catches the rest.
        temporary = target.getSiblingFile("." + target.getFileName() + ".tmp-" +
                                          juce::String((int)::getpid()) + "-" + juce::String(counter++));
        // O_EXCL fails when the name already exists, and O_NOFOLLOW refuses a link placed at that
        // name.
        const int fd = ::open(temporary.getFullPathName().toRawUTF8(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

// none gives an empty string; failed, and any value outside the enum, give "failed".
const char* fileWriteErrorName(FileWriteError error)
{
    switch (error)
    {
    case FileWriteError::none:
        return "";
    case FileWriteError::readOnly:
        return "readOnly";
    case FileWriteError::notAFile:
        return "notAFile";
    case FileWriteError::folder:
        return "folder";
    case FileWriteError::full:
        return "full";
    case FileWriteError::busy:
        return "busy";
    case FileWriteError::tooLarge:
        return "tooLarge";
    case FileWriteError::failed:
        break;
    }
    return "failed";
}

juce::File followLinks(const juce::File& path)
{
    auto current = path;
    // Hops 0 to 40 resolve a chain of up to 40 links; a 41st link leaves the loop and gives
    // juce::File().
    for (int hop = 0; hop <= maxLinksFollowed; ++hop)
    {
        struct stat info = {};
        // When lstat fails (nothing at that path), the path is returned, so a dangling link yields
        // the file it names.
        if (::lstat(current.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        char buffer[4096];
        const auto length = ::readlink(current.getFullPathName().toRawUTF8(), buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return current;
        const auto target = juce::String::fromUTF8(buffer, (int)length);
        // An absolute target replaces the path; a relative one is resolved from the link's folder.
        current = current.getParentDirectory().getChildFile(target);
    }
    return {};
}

FileWriteError writeDataFile(const juce::File& path, const void* data, size_t size)
{
    const auto target = followLinks(path);
    if (target == juce::File())
        return FileWriteError::failed;

    struct stat old = {};
    // A missing target is not an error: the new file is created with mode 0666, narrowed by the
    // umask.
    const bool exists = ::stat(target.getFullPathName().toRawUTF8(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return FileWriteError::notAFile;
    // Permission bits are checked too: access() lets root write anything.
    if (exists && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                   ::access(target.getFullPathName().toRawUTF8(), W_OK) != 0))
        return FileWriteError::readOnly;

    juce::File temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0)
        return errorOf(errno);

    // Each step runs only if the ones before it succeeded, so errno still holds the failing step's
    // error. fsync comes before the rename so the new bytes reach the disk before the name moves.
    // Only an existing file's bits, including setuid and sticky, are copied.
    bool ok = writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0 &&
              (!exists || ::fchmod(fd, old.st_mode & 07777) == 0);
    // Saved before close, which may overwrite errno.
    int error = ok ? 0 : errno;
    // A close error counts only when nothing failed before it, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    // rename within one folder swaps the name in one step: readers see the old file or the new
    // one, never a partial file.
    if (ok && ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (ok)
        return FileWriteError::none;
    ::unlink(temporary.getFullPathName().toRawUTF8());
    return errorOf(error);
}

bool writeDataFileSafely(const juce::File& target, const void* data, size_t size)
{
    return writeDataFile(target, data, size) == FileWriteError::none;
}

juce::String withCrLfLineEnds(const juce::String& text)
{
    // juce::String::replace copies the whole text for every line: far too slow
    // for a large preset list.
    const char* bytes = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    // Reserves room for roughly one added CR per 16 bytes; the stream grows if more are needed.
    juce::MemoryOutputStream out(size + size / 16 + 16);
    size_t copied = 0;
    bool changed = false;
    // Scanning bytes is sound because an LF byte never occurs inside a multi-byte UTF-8 sequence.
    // For example, "a\nb\r\nc" becomes "a\r\nb\r\nc".
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
        {
            out.write(bytes + copied, i - copied);
            out.writeByte('\r');
            // copied is set to i, not i + 1, so the LF itself goes out at the start of the next
            // chunk, right after the inserted CR.
            copied = i;
            changed = true;
        }
    // Text with no lone LF is returned as it is, without a copy.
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
