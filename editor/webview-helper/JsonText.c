/*
 * Validates and reads JSON text without building a tree. A Scanner holds a byte cursor, the end
 * and the current nesting depth. scanValue dispatches on the first byte to the scanners for
 * strings, numbers, literals and containers. Each scanner advances the cursor past what it
 * accepted and returns FALSE at the first byte that breaks the grammar. jsonIsOneValue checks a
 * whole text with it, jsonFindMember reuses it to measure members of an already checked object,
 * and the getters decode a single span.
 */
#include "JsonText.h"

#include <string.h>

/* A recursive-descent scanner of RFC 8259 JSON. It only moves over the text;
   its recursion is bounded by maxDepth. */
typedef struct
{
    const guchar* p;
    const guchar* end;
    guint depth;
    guint maxDepth;
} Scanner;

static void skipSpace(Scanner* s)
{
    while (s->p < s->end && (*s->p == ' ' || *s->p == '\t' || *s->p == '\n' || *s->p == '\r'))
        ++s->p;
}

static gboolean skipDigits(Scanner* s)
{
    const guchar* start = s->p;
    while (s->p < s->end && g_ascii_isdigit(*s->p))
        ++s->p;
    return s->p > start;
}

static gboolean scanString(Scanner* s)
{
    ++s->p; /* the opening quote */
    while (s->p < s->end)
    {
        const guchar c = *s->p++;
        if (c == '"')
            return TRUE;
        /* Raw control characters must be escaped inside a JSON string. Bytes from 0x80 up pass
           here because the whole text was already checked as UTF-8. */
        if (c < 0x20)
            return FALSE;
        if (c != '\\')
            continue;
        if (s->p >= s->end)
            return FALSE;
        /* A zero byte is refused before strchr, which would otherwise match the terminator of its
           own string. */
        const guchar e = *s->p++;
        if (e == 'u')
        {
            for (int i = 0; i < 4; ++i, ++s->p)
                if (s->p >= s->end || !g_ascii_isxdigit(*s->p))
                    return FALSE;
        }
        else if (e == '\0' || strchr("\"\\/bfnrt", e) == NULL)
            return FALSE;
    }
    return FALSE;
}

static gboolean scanNumber(Scanner* s)
{
    if (s->p < s->end && *s->p == '-')
        ++s->p;
    /* A leading zero stands alone. "0.5" and "-0" pass, but in "01" the scan stops after the 0 and
       the caller then meets an unexpected 1. */
    if (s->p < s->end && *s->p == '0')
        ++s->p;
    else if (s->p >= s->end || *s->p < '1' || *s->p > '9' || !skipDigits(s))
        return FALSE;
    if (s->p < s->end && *s->p == '.')
    {
        ++s->p;
        if (!skipDigits(s))
            return FALSE;
    }
    if (s->p < s->end && (*s->p == 'e' || *s->p == 'E'))
    {
        ++s->p;
        if (s->p < s->end && (*s->p == '+' || *s->p == '-'))
            ++s->p;
        if (!skipDigits(s))
            return FALSE;
    }
    return TRUE;
}

static gboolean scanWord(Scanner* s, const char* word)
{
    const gsize n = strlen(word);
    if ((gsize)(s->end - s->p) < n || memcmp(s->p, word, n) != 0)
        return FALSE;
    s->p += n;
    return TRUE;
}

static gboolean scanValue(Scanner* s);

/* Arrays and objects: the elements between the brackets, separated by commas. */
static gboolean scanContainer(Scanner* s, guchar close)
{
    /* Depth counts open containers. With maxDepth 64, the 65th opening bracket fails before any
       further recursion. */
    if (++s->depth > s->maxDepth)
        return FALSE;
    ++s->p;
    skipSpace(s);
    if (s->p < s->end && *s->p == close)
    {
        ++s->p;
        --s->depth;
        return TRUE;
    }
    for (;;)
    {
        if (close == '}')
        {
            skipSpace(s);
            /* Keys must be strings; the quote is checked first because scanString assumes it
               starts on one. */
            if (s->p >= s->end || *s->p != '"' || !scanString(s))
                return FALSE;
            skipSpace(s);
            if (s->p >= s->end || *s->p++ != ':')
                return FALSE;
        }
        if (!scanValue(s))
            return FALSE;
        skipSpace(s);
        if (s->p >= s->end)
            return FALSE;
        const guchar c = *s->p++;
        if (c == close)
        {
            --s->depth;
            return TRUE;
        }
        if (c != ',')
            return FALSE;
    }
}

static gboolean scanValue(Scanner* s)
{
    skipSpace(s);
    if (s->p >= s->end)
        return FALSE;
    switch (*s->p)
    {
    case '{':
        return scanContainer(s, '}');
    case '[':
        return scanContainer(s, ']');
    case '"':
        return scanString(s);
    case 't':
        return scanWord(s, "true");
    case 'f':
        return scanWord(s, "false");
    case 'n':
        return scanWord(s, "null");
    default:
        return scanNumber(s);
    }
}

gboolean jsonIsOneValue(const gchar* text, gsize length, guint maxDepth)
{
    if (text == NULL || !g_utf8_validate(text, (gssize)length, NULL))
        return FALSE;
    Scanner s = {(const guchar*)text, (const guchar*)text + length, 0, maxDepth};
    if (!scanValue(&s))
        return FALSE;
    skipSpace(&s);
    return s.p == s.end;
}

gboolean jsonFindMember(const gchar* text, gsize length, const gchar* name, JsonSpan* value)
{
    /* The text is known to be valid, so the scanner only measures. */
    Scanner s = {(const guchar*)text, (const guchar*)text + length, 0, G_MAXUINT};
    const gsize nameLength = strlen(name);
    gboolean found = FALSE;

    skipSpace(&s);
    if (s.p >= s.end || *s.p != '{')
        return FALSE;
    ++s.p;
    skipSpace(&s);
    while (s.p < s.end && *s.p == '"')
    {
        const guchar* key = s.p + 1;
        scanString(&s);
        /* s.p - 1 - key is the key's length between its quotes as written, so an escaped key never
           matches a plain name. */
        const gboolean matches = (gsize)(s.p - 1 - key) == nameLength && memcmp(key, name, nameLength) == 0;
        skipSpace(&s);
        ++s.p; /* ':' */
        skipSpace(&s);
        const guchar* start = s.p;
        scanValue(&s);
        if (matches)
        {
            value->start = (gsize)(start - (const guchar*)text);
            value->end = (gsize)(s.p - (const guchar*)text);
            found = TRUE;
        }
        skipSpace(&s);
        if (s.p < s.end && *s.p == ',')
            ++s.p;
        skipSpace(&s);
    }
    return found;
}

static gint hexValue(const gchar* p)
{
    gint v = 0;
    for (int i = 0; i < 4; ++i)
        v = v * 16 + g_ascii_xdigit_value(p[i]);
    return v;
}

gchar* jsonGetString(const gchar* text, JsonSpan span)
{
    const gchar* p = text + span.start;
    const gchar* end = text + span.end - 1;
    if (span.end - span.start < 2 || *p != '"' || *end != '"')
        return NULL;
    ++p;

    GString* out = g_string_sized_new((gsize)(end - p));
    while (p < end)
    {
        if (*p != '\\')
        {
            g_string_append_c(out, *p++);
            continue;
        }
        /* The letter is read without a bounds check; this relies on the span having passed the
           scanner, which guarantees a letter after every backslash. */
        const gchar e = p[1];
        p += 2;
        gunichar c = 0;
        switch (e)
        {
        case 'b':
            c = '\b';
            break;
        case 'f':
            c = '\f';
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        case 'u':
            c = (gunichar)hexValue(p);
            p += 4;
            if (c >= 0xD800 && c <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
            {
                const gunichar low = (gunichar)hexValue(p + 2);
                if (low >= 0xDC00 && low <= 0xDFFF)
                {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    p += 6;
                }
            }
            break;
        default:
            /* Covers the escapes '"', '\\' and '/', which stand for themselves. */
            c = (gunichar)e;
            break;
        }
        /* A surrogate still here was unpaired. It and U+0000 are refused: neither fits in a
           NUL-terminated UTF-8 string. */
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
        {
            g_string_free(out, TRUE);
            return NULL;
        }
        g_string_append_unichar(out, c);
    }
    return g_string_free(out, FALSE);
}

gboolean jsonGetInteger(const gchar* text, JsonSpan span, gint64* value)
{
    gchar* literal = g_strndup(text + span.start, span.end - span.start);
    /* Skips one minus sign so the strspn check refuses forms such as 1.0 or 1e3 that the scanner
       allowed; values beyond gint64 fail the conversion. */
    const gchar* digits = literal + (literal[0] == '-');
    const gboolean ok = *digits != '\0' && strspn(digits, "0123456789") == strlen(digits) &&
                        g_ascii_string_to_signed(literal, 10, G_MININT64, G_MAXINT64, value, NULL);
    g_free(literal);
    return ok;
}

gboolean jsonIsTrue(const gchar* text, JsonSpan span)
{
    return span.end - span.start == 4 && memcmp(text + span.start, "true", 4) == 0;
}

void jsonAppendQuoted(GString* out, const gchar* text, gsize length)
{
    g_string_append_c(out, '"');
    for (gsize i = 0; i < length; ++i)
    {
        const guchar c = (guchar)text[i];
        if (c == '"' || c == '\\')
        {
            g_string_append_c(out, '\\');
            g_string_append_c(out, (gchar)c);
        }
        else if (c < 0x20)
            g_string_append_printf(out, "\\u%04x", c);
        /* U+2028 and U+2029 end a line in older JavaScript. */
        else if (c == 0xE2 && i + 2 < length && (guchar)text[i + 1] == 0x80 &&
                 ((guchar)text[i + 2] == 0xA8 || (guchar)text[i + 2] == 0xA9))
        {
            g_string_append_printf(out, "\\u%04x", (guchar)text[i + 2] == 0xA8 ? 0x2028u : 0x2029u);
            i += 2;
        }
        else
            g_string_append_c(out, (gchar)c);
    }
    g_string_append_c(out, '"');
}
