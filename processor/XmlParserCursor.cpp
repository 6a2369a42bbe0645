/*
 * Moves a reading position through text as the XML parser would, building nothing: white space,
 * comments and processing instructions are skipped together, and quoted values and entities are
 * stepped over. outOfData is set when the terminating zero or an unclosed construct is reached.
 * pastTheEnd is set when a hexadecimal character reference ends on that zero. Callers check both
 * flags after each step before reading on; readQuotedString stops its own loop on the flags that
 * readNextChar and readEntity set.
 */
#include "XmlParserCursor.h"

#include <cstring>

namespace qor
{

using juce::CharacterFunctions;
using juce::CharPointer_ASCII;

bool XmlParserCursor::isNameChar(juce::juce_wchar c)
{
    // Above U+009F only the library's letter or digit test counts. Below it only the ASCII set
    // does, where the range '0'..':' also takes in the colon that follows '9'.
    if (c >= 0xa0)
        return CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= ':') || c == '_' ||
           c == '-' || c == '.';
}

XmlParserCursor::Text XmlParserCursor::endOfName(Text p)
{
    while (isNameChar(*p))
        ++p;
    return p;
}

void XmlParserCursor::skipNextWhiteSpace()
{
    for (;;)
    {
        // The loop starts again after each comment or processing instruction, since more of either
        // may follow. Any other '<' is left for the caller; e.g. "  <!-- a -->\n<x" stops on "<x".
        input.incrementToEndOfWhitespace();
        if (input.isEmpty())
        {
            outOfData = true;
            return;
        }
        if (*input != '<')
            return;
        if (input[1] == '!' && input[2] == '-' && input[3] == '-')
        {
            input += 4;
            const int closeComment = input.indexOf(CharPointer_ASCII("-->"));
            if (closeComment < 0)
            {
                outOfData = true;
                return;
            }
            input += closeComment + 3;
        }
        else if (input[1] == '?')
        {
            input += 2;
            const int closeBracket = input.indexOf(CharPointer_ASCII("?>"));
            if (closeBracket < 0)
            {
                outOfData = true;
                return;
            }
            input += closeBracket + 2;
        }
        else
            return;
    }
}

juce::juce_wchar XmlParserCursor::readNextChar()
{
    const auto c = input.getAndAdvance();
    if (c == 0)
    {
        outOfData = true;
        // Stepping back keeps input on the terminator, so later reads see the zero again instead
        // of running past it.
        --input;
    }
    return c;
}

void XmlParserCursor::readQuotedString()
{
    const auto quote = readNextChar();
    while (!outOfData)
    {
        const auto c = readNextChar();
        if (c == quote)
            break;
        // readNextChar has already advanced, so this puts input back on c for the entity or the
        // scan to start from.
        --input;
        if (c == '&')
        {
            readEntity();
            if (pastTheEnd)
                return;
            continue;
        }
        for (;; ++input)
        {
            if (*input == quote)
            {
                ++input;
                return;
            }
            if (*input == '&')
                break;
            if (*input == 0)
            {
                outOfData = true;
                break;
            }
        }
    }
}

juce::String XmlParserCursor::readEntity()
{
    ++input;
    for (const char* known : {"amp;", "quot;", "apos;", "lt;", "gt;"})
    {
        const int length = (int)std::strlen(known);
        if (input.compareIgnoreCaseUpTo(CharPointer_ASCII(known), length) == 0)
        {
            input += length;
            return {};
        }
    }
    if (*input == '#')
    {
        ++input;
        if (*input == 'x' || *input == 'X')
        {
            ++input;
            // Stops at ';', at a non-hex character, or after 8 digits, and the stopping character
            // is stepped over; "&#x41;" leaves input just after ';'.
            for (int numChars = 0; input[0] != ';'; ++input)
                if (CharacterFunctions::getHexDigitValue(input[0]) < 0 || ++numChars > 8)
                    break;
            // The parser steps over the character that ended the number,
            // even the text's terminating zero.
            if (*input == 0)
                pastTheEnd = true;
            else
                ++input;
        }
        else if (input[0] >= '0' && input[0] <= '9')
        {
            for (int numChars = 0;; ++input)
            {
                // Unlike the hexadecimal case, a zero here leaves input on it without setting
                // either flag.
                if (input[0] == 0)
                    return {};
                if (input[0] == ';' || ++numChars > 12)
                    break;
            }
            ++input;
        }
        return {};
    }
    const auto nameStart = input;
    // The name runs to the next ';'; "&foo;bar" returns "foo" and leaves input on "bar".
    const int closingSemiColon = input.indexOf((juce::juce_wchar)';');
    if (closingSemiColon < 0)
    {
        outOfData = true;
        return {};
    }
    input += closingSemiColon + 1;
    return juce::String(nameStart, (size_t)closingSemiColon);
}

} // namespace qor
