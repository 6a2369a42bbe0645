/*
 * Keeps the helper's one socket in a static record. frameChannelStart makes the socket
 * non-blocking and watches it on the GLib main loop. onReadable drains whatever is available into
 * a growing buffer, and dispatchFrames cuts complete length-prefixed frames off the front of that
 * buffer. Sending blocks only while waiting for room, each wait bounded by WRITE_TIMEOUT_MS. End
 * of stream, socket errors, an oversized length and failed sends all end in closeChannel.
 */
#include "FrameChannel.h"

#include "JsonText.h"

#include <glib-unix.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define WRITE_TIMEOUT_MS 5000

static struct
{
    int fd;
    FrameCallback onFrame;
    ClosedCallback onClosed;
    gpointer userData;
    GByteArray* pending;
    guint watch;
    gboolean closed;
} channel = {-1, NULL, NULL, NULL, NULL, 0, TRUE};

static void closeChannel(void)
{
    /* The record starts closed, so closing twice does nothing, and a send before frameChannelStart
       fails without touching fd -1. */
    if (channel.closed)
        return;
    channel.closed = TRUE;
    if (channel.watch != 0)
        g_source_remove(channel.watch);
    channel.watch = 0;
    close(channel.fd);
    channel.fd = -1;
    channel.onClosed(channel.userData);
}

static guint32 readLength(const guint8* p)
{
    return (guint32)p[0] | ((guint32)p[1] << 8) | ((guint32)p[2] << 16) | ((guint32)p[3] << 24);
}

/* Hands on every complete frame in the buffer; FALSE when a length breaks the format. */
static gboolean dispatchFrames(void)
{
    /* closed is rechecked on every turn because an onFrame callback that sends can close the
       channel through a failed send. */
    while (channel.pending->len >= 4 && !channel.closed)
    {
        const guint32 length = readLength(channel.pending->data);
        if (length > QOR_FRAME_MAX_BYTES)
            return FALSE;
        /* A partial frame stays buffered until a later read completes it. */
        if (channel.pending->len < 4 + length)
            return TRUE;

        /* A frame that is not one JSON value is skipped; the framing stays intact. */
        gchar* text = NULL;
        if (jsonIsOneValue((const gchar*)channel.pending->data + 4, length, QOR_FRAME_MAX_DEPTH))
            text = g_strndup((const gchar*)channel.pending->data + 4, length);
        /* The frame is copied out and removed before the callback runs, so a re-entering callback
           finds the buffer already past this frame. */
        g_byte_array_remove_range(channel.pending, 0, 4 + length);

        if (text != NULL)
        {
            channel.onFrame(text, length, channel.userData);
            g_free(text);
        }
    }
    return TRUE;
}

static gboolean onReadable(gint fd, GIOCondition condition, gpointer unused)
{
    (void)unused;
    (void)condition;
    guint8 buffer[65536];

    for (;;)
    {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
        {
            g_byte_array_append(channel.pending, buffer, (guint)n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        /* Zeroed first because returning G_SOURCE_REMOVE removes this source already; closeChannel
           must not remove it a second time. */
        channel.watch = 0;
        closeChannel(); /* end of stream or a socket error */
        return G_SOURCE_REMOVE;
    }

    if (!dispatchFrames())
    {
        channel.watch = 0;
        closeChannel();
        return G_SOURCE_REMOVE;
    }
    return channel.closed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void frameChannelStart(int fd, FrameCallback onFrame, ClosedCallback onClosed, gpointer userData)
{
    channel.fd = fd;
    channel.onFrame = onFrame;
    channel.onClosed = onClosed;
    channel.userData = userData;
    channel.pending = g_byte_array_new();
    channel.closed = FALSE;

    /* The browser's own child processes must not hold the socket open. */
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    /* Non-blocking lets onReadable read until EAGAIN without stalling the main loop; writeAll then
       turns EAGAIN into a bounded poll. */
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    channel.watch = g_unix_fd_add(fd, G_IO_IN | G_IO_HUP | G_IO_ERR, onReadable, NULL);
}

static gboolean writeAll(const guint8* data, gsize size)
{
    while (size > 0)
    {
        const ssize_t n = send(channel.fd, data, size, MSG_NOSIGNAL);
        if (n > 0)
        {
            data += n;
            size -= (gsize)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            struct pollfd p = {channel.fd, POLLOUT, 0};
            /* A timeout, a poll error or a hang-up without POLLOUT falls through to failure. */
            if (poll(&p, 1, WRITE_TIMEOUT_MS) > 0 && (p.revents & POLLOUT) != 0)
                continue;
        }
        return FALSE;
    }
    return TRUE;
}

gboolean frameChannelSend(const gchar* text, gsize length)
{
    if (channel.closed || length > QOR_FRAME_MAX_BYTES)
        return FALSE;

    /* Encoded the same little-endian way readLength decodes it; for example, 16 becomes the bytes
       0x10, 0, 0, 0. length fits in 32 bits after the check above. */
    const guint8 header[4] = {(guint8)length, (guint8)(length >> 8), (guint8)(length >> 16),
                              (guint8)(length >> 24)};
    const gboolean ok = writeAll(header, 4) && writeAll((const guint8*)text, length);
    if (!ok)
        closeChannel();
    return ok;
}
