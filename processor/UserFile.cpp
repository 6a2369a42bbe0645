/*
 * Reads and writes one shared per-user file with POSIX calls alongside JUCE's File. readNow opens
 * the file without blocking and checks it is a regular file within maxUserFileBytes. It then reads
 * the whole file, hands the text to the reader, and records the stat identity of the version read
 * in `seen`; changedOnDisk compares a fresh stat against that identity. read adds the notice
 * bookkeeping on top of readNow. save takes the lock file, reads, asks the plan, moves an
 * unreadable file aside before writing and back if the write fails, then records the written
 * version's identity.
 */
#include "UserFile.h"

#include "FileLock.h"
#include "JsonText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor
{
namespace
{

// The keep-aside stem carries the time only to the second, so files kept aside within one second
// get suffixes -2 up to -100.
constexpr int maxKeptAsideNames = 100; // per second

// One count per timestamp, so identities compare times to the nanosecond: 1 s and 5 ns give
// 1000000005.
long long nanoseconds(const timespec& t)
{
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

UserFileContents contentsOf(UserFileContents::State state, const char* why = "")
{
    UserFileContents contents;
    contents.state = state;
    contents.why = why;
    return contents;
}

// The whole of an open regular file of about `expected` bytes (it may grow
// while it is read): nullptr when it is read, else why it is unreadable.
const char* readWhole(int fd, size_t expected, juce::MemoryBlock& bytes)
{
    // One byte beyond the expected size lets the end-of-file read (n == 0) happen without growing
    // the buffer. For a 10-byte file the buffer holds 11, the first read returns 10 and the second
    // returns 0. If the file grew in the meantime, the second read fills the spare byte and the
    // buffer doubles to 22.
    bytes.setSize(expected + 1);
    size_t size = 0;
    for (;;)
    {
        if (size == bytes.getSize())
            bytes.setSize(size * 2);
        const auto n = ::read(fd, static_cast<char*>(bytes.getData()) + size, bytes.getSize() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "denied";
        size += (size_t)n;
        // Checked before the end test, so a file that grew past the limit while being read is
        // refused even though the read then ends normally.
        if ((juce::int64)size > maxUserFileBytes)
            return "tooLarge";
        if (n == 0)
        {
            // Trims the spare capacity so the text ends at the last byte read.
            bytes.setSize(size);
            return nullptr;
        }
    }
}

} // namespace

// All six fields must match. Two identities whose stat failed are both the default, with exists
// false, and therefore equal.
bool UserFile::Identity::operator==(const Identity& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

// stat follows symbolic links, so the identity is that of the link's target. A failed stat
// (absent, denied) leaves the default identity.
UserFile::Identity UserFile::identityOf(const juce::File& file)
{
    struct stat info = {};
    Identity identity;
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return identity;
    identity = {
        true, info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    return identity;
}

UserFile::UserFile(juce::File pathToUse, Reader readerToUse)
    : path(std::move(pathToUse)), reader(std::move(readerToUse))
{
}

UserFileContents UserFile::readNow()
{
    using State = UserFileContents::State;
    // Non-blocking, so that a pipe of the file's name cannot stall the open.
    const int fd = ::open(path.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        // Recorded even when the open fails, so that a missing file does not make changedOnDisk
        // report a change on every call until the file appears.
        seen = identityOf(path);
        // A dangling link also gives ENOENT and counts as absent. ELOOP (a loop of links) counts
        // as damaged, and any other error as denied.
        if (error == ENOENT || error == ENOTDIR)
            return contentsOf(State::absent);
        return contentsOf(State::unreadable, error == ELOOP ? "damaged" : "denied");
    }

    struct stat info = {};
    UserFileContents contents;
    juce::MemoryBlock bytes;
    // Every check runs on the open descriptor, so the file classified is the file read even if the
    // name is replaced meanwhile. A pipe or folder becomes notAFile without being read, and an
    // oversized file is refused before any byte is read.
    if (::fstat(fd, &info) != 0)
        contents = contentsOf(State::unreadable, "denied");
    else if (!S_ISREG(info.st_mode))
        contents = contentsOf(State::notAFile);
    else if ((juce::int64)info.st_size > maxUserFileBytes)
        contents = contentsOf(State::unreadable, "tooLarge");
    else if (const char* why = readWhole(fd, (size_t)info.st_size, bytes))
        contents = contentsOf(State::unreadable, why);
    else
        contents = reader(juce::String::createStringFromData(bytes.getData(), (int)bytes.getSize()));
    // The version read, not whatever replaced it since.
    seen = {
        true, info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    ::close(fd);
    return contents;
}

// save calls this too, so the notice also reflects the read made under the lock.
UserFileContents UserFile::read()
{
    auto contents = readNow();
    noteReadable(contents);
    return contents;
}

// An unreadable result records the path and reason. Any other result clears them, and when the
// file had been unreadable with no kept-aside name known, the folder is first searched for
// "<stem>.unreadable-*<ext>". The newest match by creation time is taken as where another instance
// moved the file.
void UserFile::noteReadable(const UserFileContents& contents)
{
    if (contents.state == UserFileContents::State::unreadable)
    {
        state.unreadable = path;
        state.why = contents.why;
        return;
    }
    // Another instance kept it aside and wrote a new file: say where it went.
    if (state.unreadable != juce::File() && state.keptAs == juce::File())
    {
        // keepAside is given the followed path in save, so kept files sit beside the link's
        // target, not beside the link.
        const auto real = followLinks(path);
        juce::Time newest;
        for (const auto& kept : real.getParentDirectory().findChildFiles(
                 juce::File::findFiles, false,
                 real.getFileNameWithoutExtension() + ".unreadable-*" + real.getFileExtension()))
            if (kept.getCreationTime() >= newest)
            {
                newest = kept.getCreationTime();
                state.keptAs = kept;
            }
    }
    state.unreadable = juce::File();
    state.why = {};
}

// Any identity field counts, ctime included, so a permission change alone also reports a change.
bool UserFile::changedOnDisk() const
{
    return !(identityOf(path) == seen);
}

// Tries stem+ext, then stem-2+ext and onward up to maxKeptAsideNames. lstat skips every existing
// entry, even a dangling link. The first rename error ends the search: permission or read-only
// errors report folder, and others report failed.
FileWriteError UserFile::keepAside(const juce::File& file, juce::File& kept)
{
    const auto stem = file.getFileNameWithoutExtension() + ".unreadable-" +
                      juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    for (int n = 1; n <= maxKeptAsideNames; ++n)
    {
        kept = file.getSiblingFile(stem + (n > 1 ? "-" + juce::String(n) : "") + file.getFileExtension());
        struct stat info = {};
        if (::lstat(kept.getFullPathName().toRawUTF8(), &info) == 0)
            continue;
        if (::rename(file.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0)
            return FileWriteError::none;
        return errno == EACCES || errno == EPERM || errno == EROFS ? FileWriteError::folder
                                                                   : FileWriteError::failed;
    }
    return FileWriteError::failed;
}

FileWriteError UserFile::save(const std::function<Plan(const UserFileContents& now)>& plan)
{
    // Every return path goes through result, so the notice's lastError always holds the latest
    // save's outcome.
    const auto result = [this](FileWriteError error)
    {
        state.lastError = error;
        return error;
    };
    if (!path.getParentDirectory().createDirectory())
        return result(FileWriteError::folder);
    // The lock file sits beside `path` itself (the link, when it is one) and is kept by `lock`
    // until save returns.
    FileLock lock(path.getSiblingFile(path.getFileName() + ".lock"));
    if (lock.error() != FileWriteError::none)
        return result(lock.error());

    // Read under the lock, so the plan merges into the file with no other instance's save in
    // between.
    const auto now = read();
    const auto planned = plan(now);
    // The plan runs even for a non-file, so its refusal is reported first; a folder of that name
    // then refuses the write.
    if (planned.refusal != FileWriteError::none)
        return result(planned.refusal);
    if (now.state == UserFileContents::State::notAFile)
        return result(FileWriteError::notAFile);

    const auto text = withCrLfLineEnds(toJsonText(planned.value, false));
    // The size is checked before anything is moved aside, so a refused save leaves the file
    // untouched.
    if ((juce::int64)text.getNumBytesAsUTF8() > maxUserFileBytes)
        return result(FileWriteError::tooLarge);

    // An unreadable file moves aside first (so that its permissions, which may
    // be what made it unreadable, do not stop the write), and back when the
    // write fails: the file is never left missing.
    const auto real = followLinks(path);
    juce::File kept;
    if (now.state == UserFileContents::State::unreadable)
        if (const auto error = keepAside(real, kept); error != FileWriteError::none)
            return result(error);
    if (const auto error = writeDataFile(path, text.toRawUTF8(), text.getNumBytesAsUTF8());
        error != FileWriteError::none)
    {
        // The kept file is renamed back to the followed path, restoring the unreadable file under
        // its own name.
        if (kept != juce::File())
            ::rename(kept.getFullPathName().toRawUTF8(), real.getFullPathName().toRawUTF8());
        return result(error);
    }
    if (kept != juce::File())
    {
        state.keptAs = kept;
        state.unreadable = juce::File();
        state.why = {};
    }
    // The identity of this instance's own write, so the next timer step does not read it back as a
    // change made elsewhere.
    seen = identityOf(path);
    return result(FileWriteError::none);
}

} // namespace qor
