/*
 * Carries UTF-8 text frames, each a 4-byte little-endian length followed by the bytes, over a
 * non-blocking socket that the channel closes when destroyed. A worker thread started by the
 * constructor polls the socket and an eventfd. send queues frames under queueLock and writes the
 * eventfd so the worker wakes and asks to write. Received bytes gather in incoming until whole
 * frames go to onFrame, which runs on the worker thread. When the stream ends or fails, closed is
 * set and onClosed runs there, unless the destructor is stopping the worker.
 */
#include "FrameChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor
{

FrameChannel::FrameChannel(int socketToUse, FrameHandler frameHandler, ClosedHandler closedHandler)
    : socket(socketToUse), onFrame(std::move(frameHandler)), onClosed(std::move(closedHandler))
{
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the eventfd the worker could not be woken, so no thread starts: sends fail and
    // onClosed never runs.
    if (wakeFd < 0)
    {
        closed = true;
        return;
    }
    thread = std::thread([this] { run(); });
}

FrameChannel::~FrameChannel()
{
    // Set before waking so that the worker, once its poll returns, exits without calling onClosed.
    stopping = true;
    wake();
    if (thread.joinable())
        thread.join();
    if (wakeFd >= 0)
        ::close(wakeFd);
    ::close(socket);
}

bool FrameChannel::send(const juce::String& text)
{
    return sendUtf8(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

bool FrameChannel::sendUtf8(std::string_view text)
{
    const size_t length = text.size();
    if (closed || length > maxFrameBytes)
        return false;

    std::string frame;
    frame.reserve(4 + length);
    // Length bytes go lowest first: 300 (0x12C) is written as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xff));
    frame.append(text);

    {
        std::lock_guard<std::mutex> lock(queueLock);
        // A frame that would take the queue past maxQueuedBytes is refused whole.
        if (queuedBytes + frame.size() > maxQueuedBytes)
            return false;
        queuedBytes += frame.size();
        queue.push_back(std::move(frame));
    }
    wake();
    return true;
}

void FrameChannel::wake()
{
    if (wakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto r = ::write(wakeFd, &one, sizeof one);
    }
}

void FrameChannel::run()
{
    while (!stopping)
    {
        bool wantsWrite;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            wantsWrite = !queue.empty();
        }

        // POLLOUT is requested only while something is queued, since an idle socket is nearly
        // always writable and poll would return at once; frames queued after this check still wake
        // the worker through the eventfd.
        pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (wantsWrite ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        if ((fds[1].revents & POLLIN) != 0)
        {
            uint64_t count;
            // Reading resets the eventfd counter to zero, so the next poll blocks until another
            // wake.
            [[maybe_unused]] const auto r = ::read(wakeFd, &count, sizeof count);
        }
        if (stopping)
            return;

        // Hang-up and error also go to readAvailable, whose recv then reports end of stream or the
        // error and returns false.
        const bool ok = ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || readAvailable()) &&
                        ((fds[0].revents & POLLOUT) == 0 || writeQueued());
        if (!ok)
            break;
    }

    if (!stopping)
    {
        closed = true;
        onClosed();
    }
}

bool FrameChannel::readAvailable()
{
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n > 0)
        {
            incoming.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return false; // end of stream or a socket error
    }

    size_t offset = 0;
    while (incoming.size() - offset >= 4)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(incoming.data() + offset);
        const size_t length = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8) |
                              (static_cast<size_t>(p[2]) << 16) | (static_cast<size_t>(p[3]) << 24);
        // An oversized length closes the channel, as the stream cannot be realigned past it.
        if (length > maxFrameBytes)
            return false;
        // A partial frame stays in incoming until more bytes arrive.
        if (incoming.size() - offset - 4 < length)
            break;

        const char* text = incoming.data() + offset + 4;
        // Invalid UTF-8 is dropped, but its bytes are still consumed so the next frame starts in
        // the right place.
        if (juce::CharPointer_UTF8::isValidString(text, static_cast<int>(length)))
            onFrame(juce::String::fromUTF8(text, static_cast<int>(length)));
        offset += 4 + length;
    }
    // Consumed frames are erased once, after the loop, rather than one by one.
    incoming.erase(0, offset);
    return true;
}

bool FrameChannel::writeQueued()
{
    std::unique_lock<std::mutex> lock(queueLock);
    while (!queue.empty())
    {
        const std::string& front = queue.front();
        const size_t remaining = front.size() - sentOfFront;
        const char* data = front.data() + sentOfFront;
        lock.unlock(); // only this thread removes from the queue, so front stays valid
        const ssize_t n = ::send(socket, data, remaining, MSG_NOSIGNAL);
        lock.lock();

        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // A full socket buffer is no failure: the rest waits for the next POLLOUT, with
            // sentOfFront keeping how much of the front frame went out.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        sentOfFront += static_cast<size_t>(n);
        if (sentOfFront == front.size())
        {
            queuedBytes -= front.size();
            queue.pop_front();
            sentOfFront = 0;
        }
    }
    return true;
}

} // namespace qor
