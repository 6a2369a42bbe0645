/*
 * Parses one line into a map of keys to numbers or booleans. parseFlatJson walks the braces and
 * commas, parseKey reads each quoted key and parseValue reads each value, all moving one shared
 * Cursor forward. Each helper returns false at the first thing it cannot read, and parseFlatJson
 * turns that into the error text.
 */
#include "FlatJson.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace qor
{

namespace
{
struct Cursor
{
    // Held by reference, so the line must outlive the cursor; i only moves forward and never
    // passes s.size().
    const std::string& s;
    std::size_t i = 0;

    void skipSpace()
    {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    bool take(char c)
    {
        skipSpace();
        if (i < s.size() && s[i] == c)
        {
            ++i;
            return true;
        }
        return false;
    }
    // Matches at the current position without skipping space, which parseValue does first. Nothing
    // after the word is checked, so "truex" takes "true" and then fails as "expected ',' or '}'".
    bool takeWord(const char* w)
    {
        std::size_t n = 0;
        while (w[n] != 0)
            ++n;
        if (s.compare(i, n, w) != 0)
            return false;
        i += n;
        return true;
    }
};

bool parseKey(Cursor& c, std::string& key)
{
    if (!c.take('"'))
        return false;
    const std::size_t start = c.i;
    while (c.i < c.s.size() && c.s[c.i] != '"')
    {
        // Keys have no escape handling, so a backslash fails the key instead of ending it in the
        // wrong place.
        if (c.s[c.i] == '\\')
            return false;
        ++c.i;
    }
    if (c.i >= c.s.size())
        return false;
    key = c.s.substr(start, c.i - start);
    ++c.i;
    return true;
}

bool parseValue(Cursor& c, FlatJsonValue& v)
{
    c.skipSpace();
    if (c.takeWord("true"))
    {
        v.isBool = true;
        v.flag = true;
        return true;
    }
    if (c.takeWord("false"))
    {
        v.isBool = true;
        v.flag = false;
        return true;
    }
    const char* begin = c.s.c_str() + c.i;
    if (*begin != '-' && !std::isdigit(static_cast<unsigned char>(*begin)))
        return false; // strtod would also take "nan", "inf" and hex
    char* end = nullptr;
    v.number = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v.number))
        return false;
    c.i += static_cast<std::size_t>(end - begin);
    return true;
}
} // namespace

bool parseFlatJson(const std::string& line, std::map<std::string, FlatJsonValue>& out, std::string& error)
{
    // Cleared first so that a map reused across lines holds only this line's keys.
    out.clear();
    Cursor c{line};
    if (!c.take('{'))
    {
        error = "expected '{'";
        return false;
    }
    if (!c.take('}'))
    {
        do
        {
            std::string key;
            FlatJsonValue value;
            if (!parseKey(c, key))
            {
                error = "expected a plain quoted key";
                return false;
            }
            if (!c.take(':'))
            {
                error = "expected ':' after \"" + key + "\"";
                return false;
            }
            if (!parseValue(c, value))
            {
                error = "\"" + key + "\" needs a finite number or a boolean";
                return false;
            }
            // emplace keeps the first of two equal keys and reports the repeat.
            if (!out.emplace(key, value).second)
            {
                error = "\"" + key + "\" appears twice";
                return false;
            }
        } while (c.take(','));
        if (!c.take('}'))
        {
            error = "expected ',' or '}'";
            return false;
        }
    }
    c.skipSpace();
    if (c.i != line.size())
    {
        error = "text after the object";
        return false;
    }
    return true;
}

} // namespace qor
