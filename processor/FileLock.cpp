/*
 * Takes an exclusive flock on the lock file in the constructor, retrying every 5 ms while another
 * holder has it, and releases it in the destructor by closing the descriptor.
 */
#include "FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qor
{
namespace
{
constexpr int retryMs = 5;
constexpr mode_t lockFileMode = 0666; // narrowed by the process's umask
} // namespace

FileLock::FileLock(const juce::File& lockFile)
{
    const auto path = lockFile.getFullPathName().toRawUTF8();
    fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, lockFileMode);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // flock needs no write access
    if (fd < 0)
    {
        // Running out of space or quota counts as full; any other failure to open blames the
        // folder.
        failure = errno == ENOSPC || errno == EDQUOT ? FileWriteError::full : FileWriteError::folder;
        return;
    }
    for (int waited = 0;; waited += retryMs)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return;
        // Only contention or an interrupted call is retried: tries at waited 0, 5, …, 3000, then
        // busy.
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= maxWaitMs)
            break;
        juce::Thread::sleep(retryMs);
    }
    failure = FileWriteError::busy;
    ::close(fd);
    fd = -1;
}

FileLock::~FileLock()
{
    if (fd >= 0)
        ::close(fd); // releases the lock
}

} // namespace qor
