#pragma once

#include <glib.h>

/* The helper's end of the socket to the editor: 4-byte little-endian length
   plus UTF-8 JSON, both ways. Incoming frames that are one JSON value are
   handed, as their text, to the callback on the GTK main loop; a closed or
   broken socket, or a frame that breaks the format, calls the closed callback
   once. */

/* The largest frame the editor reads (its FrameChannel::maxFrameBytes): a
   longer one would break the editor's framing and end the channel. */
#define FRAME_TO_EDITOR_MAX_BYTES (16u * 1024u * 1024u)

/* The deepest nesting the editor parses (its own check allows 64 levels). */
#define FRAME_MAX_DEPTH 64

typedef void (*FrameCallback)(const gchar* text, gsize length, gpointer userData);
typedef void (*ClosedCallback)(gpointer userData);

void frameChannelStart(int fd, FrameCallback onFrame, ClosedCallback onClosed, gpointer userData);

/* Sends one frame's text (one JSON value, not checked here). Blocks only while
   the editor's reader is behind, and at most a few seconds; returns FALSE (and
   closes the channel) on failure, and FALSE without closing it for a frame
   larger than the editor reads. */
gboolean frameChannelSend(const gchar* text, gsize length);
