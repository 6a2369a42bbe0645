#pragma once

#include <glib.h>

G_BEGIN_DECLS

/* JSON texts as the helper handles them: it checks that a frame is one JSON
   value and reads the few fields it needs, but never rebuilds a text. What the
   page and the editor send each other is carried byte for byte, so their own
   parsers are the only readers (a re-encoder drops lone surrogates and alters
   numbers). */

/* A value inside a text: bytes [start, end). */
typedef struct
{
    gsize start;
    gsize end;
} JsonSpan;

/* Whether text[0..length) is valid UTF-8 holding exactly one JSON value,
   with optional white space around it and arrays and objects nested at most
   maxDepth deep. String escapes may name any UTF-16 unit, paired or not. */
gboolean jsonIsOneValue(const gchar* text, gsize length, guint maxDepth);

/* For a text that jsonIsOneValue accepted: the value of the object's last
   member whose name is written exactly as `name` (no escapes). FALSE when the
   value is not an object or has no such member. */
gboolean jsonFindMember(const gchar* text, gsize length, const gchar* name, JsonSpan* value);

/* The string a span holds, as newly allocated UTF-8; NULL when the span is not
   a string or the string holds U+0000 or an unpaired surrogate. */
gchar* jsonGetString(const gchar* text, JsonSpan span);

/* The integer a span holds when it is written as a plain integer within gint64. */
gboolean jsonGetInteger(const gchar* text, JsonSpan span, gint64* value);

/* Whether the span is the literal true. */
gboolean jsonIsTrue(const gchar* text, JsonSpan span);

/* Appends text (valid UTF-8) as a double-quoted literal that JSON and
   JavaScript both read back as exactly these characters. */
void jsonAppendQuoted(GString* out, const gchar* text, gsize length);

G_END_DECLS
