#pragma once

#include "HelperProtocol.h"

#include <glib.h>

/* The helper's end of the socket to the editor: 4-byte little-endian length
   plus UTF-8 JSON, both ways. Incoming frames that are one JSON value are
   handed, as their text, to the callback on the GTK main loop; a closed or
   broken socket, or a frame that breaks the format, calls the closed callback
   once. */

typedef void (*FrameCallback)(const gchar* text, gsize length, gpointer userData);
typedef void (*ClosedCallback)(gpointer userData);

void frameChannelStart(int fd, FrameCallback onFrame, ClosedCallback onClosed, gpointer userData);

/* Sends one frame's text (one JSON value, not checked here). Blocks only while
   the editor's reader is behind, and at most a few seconds; returns FALSE (and
   closes the channel) on failure, and FALSE without closing it for a frame
   longer than QOR_FRAME_MAX_BYTES. */
gboolean frameChannelSend(const gchar* text, gsize length);
