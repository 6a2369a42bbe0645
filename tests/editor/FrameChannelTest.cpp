/*
 * Tests a channel that carries length-prefixed text frames over a UNIX stream socket. The fixture
 * gives one end of a socket pair to a FrameChannel whose frame and close callbacks record into
 * `frames` and `closed` and wake a condition variable. The test writes and reads raw bytes on the
 * other end. Each frame is a 4-byte little-endian length followed by the text. The tests cover
 * reassembly across arbitrary splits, dropping of invalid UTF-8, closing on an oversized length or
 * a vanished peer, a bounded send queue that does not block, and refusal of a frame above the
 * limit.
 */
#include "FrameChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A FrameChannel on one end of a socket pair; the test drives the raw other end.
struct ChannelFixture : ::testing::Test
{
    int ends[2] = {-1, -1};
    // Guards `frames` and `closed`, which the callbacks write while the test thread waits on them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<juce::String> frames;
    bool closed = false;
    std::unique_ptr<qor::FrameChannel> channel;

    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        channel = std::make_unique<qor::FrameChannel>(
            ends[0],
            [this](juce::String text)
            {
                std::lock_guard<std::mutex> l(lock);
                frames.push_back(text);
                changed.notify_all();
            },
            [this]
            {
                std::lock_guard<std::mutex> l(lock);
                closed = true;
                changed.notify_all();
            });
    }

    void TearDown() override
    {
        // The channel goes first, while the members its callbacks write still exist. ends[1] is -1
        // when a test has already closed it.
        channel.reset();
        if (ends[1] >= 0)
            ::close(ends[1]);
    }

    // Waits for a condition; the limit only keeps a broken build from hanging.
    template <typename Condition> bool waitFor(Condition condition)
    {
        std::unique_lock<std::mutex> l(lock);
        // The predicate is checked under the lock. The call returns false only if it is still
        // unmet after ten seconds.
        return changed.wait_for(l, std::chrono::seconds(10), condition);
    }

    static std::string frame(const std::string& text)
    {
        // Little-endian length prefix: for "{}" the bytes are 02 00 00 00 followed by the two
        // characters, six bytes in all.
        const auto n = static_cast<uint32_t>(text.size());
        std::string f{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                      static_cast<char>(n >> 24)};
        return f + text;
    }

    void writeRaw(const std::string& bytes)
    {
        // A short write on the stream socket fails the test rather than leaving a partial frame.
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    std::string readRaw(size_t size)
    {
        std::string bytes(size, '\0');
        size_t got = 0;
        while (got < size)
        {
            // Keeps reading until `size` bytes arrive or the peer ends or fails; the result is
            // shrunk to what actually came.
            const auto n = ::read(ends[1], bytes.data() + got, size - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
};

TEST_F(ChannelFixture, ReassemblesFramesSplitAnywhereAndSkipsInvalidText)
{
    // Four frames go out: valid JSON, invalid UTF-8, an empty text, and a two-byte UTF-8
    // character. Only three are expected back.
    const std::string stream =
        frame(R"({"a":1})") + frame("\xff\xfe") + frame("") + frame(u8"{\"t\":\"\u00e9\"}");
    // Writing single bytes splits every header and body at every possible position.
    for (char c : stream) // one byte at a time
        writeRaw(std::string(1, c));

    // After the three frames arrive the count must be exactly three, and `closed` must stay false,
    // so the bad frame was dropped without ending the channel.
    ASSERT_TRUE(waitFor([this] { return frames.size() >= 3; }));
    std::lock_guard<std::mutex> l(lock);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], R"({"a":1})");
    EXPECT_EQ(frames[1], "");
    EXPECT_EQ(frames[2], juce::String::fromUTF8(u8"{\"t\":\"\u00e9\"}"));
    EXPECT_FALSE(closed);
}

TEST_F(ChannelFixture, ClosesOnAnOversizedLengthAndOnTheEndOfTheStream)
{
    writeRaw(frame("{}"));
    // Little-endian 0x7fffffff announces about 2 GB, far above the limit. The channel closes,
    // keeps the earlier frame, and refuses to send afterwards.
    writeRaw(std::string("\xff\xff\xff\x7f", 4)); // 2 GB announced
    ASSERT_TRUE(waitFor([this] { return closed; }));
    std::lock_guard<std::mutex> l(lock);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_FALSE(channel->send("{}"));
}

TEST_F(ChannelFixture, ReportsThePeerClosing)
{
    ::close(ends[1]);
    // Marks the end as closed so TearDown does not close it a second time.
    ends[1] = -1;
    EXPECT_TRUE(waitFor([this] { return closed; }));
}

TEST_F(ChannelFixture, QueuesWithoutBlockingWhileThePeerDoesNotRead)
{
    // Far more than the socket buffer holds: send() must return at once.
    const juce::String big = juce::String::repeatedString("x", 1 << 20);
    // Eight MiB is queued while nothing reads the peer; each send must still return true.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(channel->send(big));

    // The queue is bounded: past its capacity frames are dropped, not kept.
    int accepted = 0;
    // The 200 cap only stops a runaway loop; the queue must refuse sooner.
    while (accepted < 200 && channel->send(big))
        ++accepted;
    EXPECT_LT(accepted, 200);

    // What was queued arrives whole and in order.
    const auto header = readRaw(4);
    ASSERT_EQ(header.size(), 4u);
    // 1 << 20 is 0x00100000, so in little-endian order only byte 2 is nonzero (0x10).
    EXPECT_EQ(static_cast<unsigned char>(header[2]), 0x10); // 1 MiB = 0x00100000
    const auto body = readRaw(1 << 20);
    EXPECT_EQ(body, std::string(1 << 20, 'x'));
}

TEST_F(ChannelFixture, RefusesAFrameAboveTheLimit)
{
    // One byte over maxFrameBytes is refused. The following small frame is still sent, so a
    // refusal does not close the channel.
    const juce::String tooBig =
        juce::String::repeatedString("y", static_cast<int>(qor::FrameChannel::maxFrameBytes) + 1);
    EXPECT_FALSE(channel->send(tooBig));
    EXPECT_TRUE(channel->send("{}"));
    EXPECT_EQ(readRaw(6), frame("{}"));
}

} // namespace
