#pragma once

#include "webview-helper/HelperProtocol.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace qor
{

// Length-prefixed UTF-8 JSON frames over a connected stream socket: a 4-byte
// little-endian length, then the text. One thread does all the socket I/O, so
// the caller never blocks on the other end: send() only queues. Incoming
// frames and the end of the stream are reported on that thread.
class FrameChannel
{
public:
    static constexpr size_t maxFrameBytes = QOR_FRAME_MAX_BYTES;
    static constexpr size_t maxQueuedBytes = 64u * 1024u * 1024u;

    using FrameHandler = std::function<void(juce::String)>;
    using ClosedHandler = std::function<void()>;

    // Takes ownership of the socket. The handlers are called on the I/O thread;
    // onClosed once, when the peer closes, the socket fails or a frame breaks
    // the format. Invalid UTF-8 frames are skipped.
    FrameChannel(int socket, FrameHandler onFrame, ClosedHandler onClosed);

    // Stops the I/O thread, then closes the socket.
    ~FrameChannel();

    // Queues one frame. Returns false when it was dropped: the channel is
    // closed, the frame is too large, or the peer is so far behind that the
    // queue is full.
    bool send(const juce::String& text);
    // The same for a frame's text already in UTF-8.
    bool sendUtf8(std::string_view text);

private:
    void run();
    bool readAvailable();
    bool writeQueued();
    void wake();

    const int socket;
    int wakeFd = -1;
    FrameHandler onFrame;
    ClosedHandler onClosed;

    std::mutex queueLock;
    std::deque<std::string> queue; // whole frames, header included
    size_t queuedBytes = 0;
    size_t sentOfFront = 0; // I/O thread only

    std::string incoming; // I/O thread only
    std::atomic<bool> closed{false};
    std::atomic<bool> stopping{false};
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE(FrameChannel)
};

} // namespace qor
