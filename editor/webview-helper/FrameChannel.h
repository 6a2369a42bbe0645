#pragma once

#include <json-glib/json-glib.h>

/* The helper's end of the socket to the editor: 4-byte little-endian length
   plus UTF-8 JSON, both ways. Incoming frames are parsed and handed to the
   callback on the GTK main loop; a closed or broken socket, or a frame that
   breaks the format, calls the closed callback once. */

typedef void (*FrameCallback)(JsonObject* frame, gpointer userData);
typedef void (*ClosedCallback)(gpointer userData);

void frameChannelStart(int fd, FrameCallback onFrame, ClosedCallback onClosed, gpointer userData);

/* Sends one object. Blocks only while the editor's reader is behind, and at
   most a few seconds; returns FALSE (and closes the channel) on failure. */
gboolean frameChannelSend(JsonObject* frame);
