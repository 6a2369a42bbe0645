#pragma once

/* The channel between the editor and its browser helper, included by both ends
   (the helper in C, the editor in C++). Each frame is a 4-byte little-endian
   length, then that many bytes of UTF-8 text holding one JSON value. */

/* The longest frame either end sends or reads (bytes). Each end refuses to send
   a longer one; a reader that meets a longer one skips it (editor) or ends the
   channel (helper). It bounds the memory a peer can make the other end hold.
   The processor's user-preset lists are bounded by this limit and the depth
   below, so that every list it reads or stores reaches the page
   (processor/UserFileParsing.h). */
#define QOR_FRAME_MAX_BYTES (16u * 1024u * 1024u)

/* The deepest nesting of arrays and objects a frame may hold; both ends skip a
   deeper frame. JUCE's parser and juce::var recurse once per level. */
#define QOR_FRAME_MAX_DEPTH 64
