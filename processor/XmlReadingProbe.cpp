// The probe follows juce_XmlDocument.cpp of JUCE 7.0.5 step for step:
// XmlParserCursor moves over the text as the parser does, and the walk below
// follows its elements, each function named after the parser's function it
// shadows, so that the levels it counts are the levels the parser recurses
// into. Where the parser recurses (an element's content, an entity whose text
// starts with '<'), the probe counts instead; it stops at the first thing the
// parser would not survive. tests/processor/XmlReadingProbeTest.cpp holds its
// reading against the real parser's.

#include "XmlReadingProbe.h"

#include "XmlParserCursor.h"

namespace qor
{

namespace
{
using juce::CharacterFunctions;
using juce::CharPointer_ASCII;

class ParserWalk : private XmlParserCursor
{
public:
    ParserWalk(const juce::String& text, int limit)
        : XmlParserCursor(text.getCharPointer()), depthLimit(limit)
    {
    }

    XmlReading parseDocumentElement()
    {
        if (input.isEmpty())
            return finish();
        // parseHeader
        skipNextWhiteSpace();
        if (CharacterFunctions::compareUpTo(input, CharPointer_ASCII("<?xml"), 5) == 0)
        {
            const auto headerEnd = CharacterFunctions::find(input, CharPointer_ASCII("?>"));
            if (headerEnd.isEmpty())
                return finish(); // a malformed header: nothing more is read
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        // parseDTD: a document type is not followed.
        if (CharacterFunctions::compareUpTo(input, CharPointer_ASCII("<!DOCTYPE"), 9) == 0)
            unreadable = true;
        else
            readElementTree(1);
        return finish();
    }

private:
    enum class Start
    {
        none,   // readNextElement returns no element
        closed, // an element without content (or one ended by an error)
        opened  // '>' read: the parser recurses into readChildElements
    };
    enum class Step
    {
        goesOn,
        ends,  // readChildElements returns: the element's content is over
        opens, // a child's content begins, one level deeper
    };

    XmlReading finish() const { return {!unreadable && !pastTheEnd, deepest}; }

    bool stopped() const { return unreadable || pastTheEnd || deepest > depthLimit; }

    void reached(int level) { deepest = juce::jmax(deepest, level); }

    // readNextElement at `level`, with the readChildElements it recurses into,
    // as one loop. False when it returns no element.
    bool readElementTree(int level)
    {
        const auto start = readNextElement(level);
        if (start != Start::opened)
            return start != Start::none;
        for (int depth = level; depth >= level && !stopped();)
        {
            switch (readChildElementsStep(depth))
            {
            case Step::goesOn:
                break;
            case Step::ends:
                --depth;
                break;
            case Step::opens:
                ++depth;
                break;
            }
        }
        return true;
    }

    // readNextElement up to where it would call readChildElements.
    Start readNextElement(int level)
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Start::none;
        ++input;
        auto end = endOfName(input);
        if (end == input)
        {
            skipNextWhiteSpace();
            end = endOfName(input);
            if (end == input)
                return Start::none; // "tag name missing"
        }
        input = end;
        reached(level);

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Start::closed;
            }
            if (c == '>')
            {
                ++input;
                return Start::opened;
            }
            // An attribute; anything else ends the element with an error.
            if (!isNameChar(c))
                return Start::closed;
            input = endOfName(input);
            skipNextWhiteSpace();
            if (readNextChar() != '=')
                return Start::closed;
            skipNextWhiteSpace();
            if (*input != '"' && *input != '\'')
                return Start::closed;
            readQuotedString();
            if (stopped())
                return Start::closed;
        }
    }

    // One pass of readChildElements' loop over the content of an element at `depth`.
    Step readChildElementsStep(int depth)
    {
        const auto preWhitespaceInput = input;
        skipNextWhiteSpace();
        if (outOfData)
            return Step::ends;

        if (*input == '<')
        {
            if (input[1] == '/')
            {
                // Any closing tag ends the element, at its first '>'.
                const int closeTag = input.indexOf((juce::juce_wchar)'>');
                if (closeTag >= 0)
                    input += closeTag + 1;
                return Step::ends;
            }
            if (input[1] == '!' &&
                CharacterFunctions::compareUpTo(input + 2, CharPointer_ASCII("[CDATA["), 7) == 0)
            {
                input += 9;
                for (;; ++input)
                {
                    if (*input == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    if (*input == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        break;
                    }
                }
                return Step::goesOn;
            }
            switch (readNextElement(depth + 1))
            {
            case Start::none:
                return Step::ends;
            case Start::closed:
                return Step::goesOn;
            case Start::opened:
                return Step::opens;
            }
        }

        // A character block, read again from before the white space.
        input = preWhitespaceInput;
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] != '!' || input[2] != '-' || input[3] != '-')
                    break;
                input += 4;
                const int closeComment = input.indexOf(CharPointer_ASCII("-->"));
                if (closeComment < 0)
                {
                    outOfData = true;
                    return Step::ends;
                }
                input += closeComment + 3;
                continue;
            }
            if (c == 0)
            {
                outOfData = true;
                return Step::ends;
            }
            if (c == '&')
            {
                const auto entity = readEntity();
                if (stopped())
                    return Step::ends;
                // The parser reads the text of such an entity as elements of this level.
                if (entity.startsWithChar('<') && entity[1] != 0)
                {
                    const auto oldInput = input;
                    const bool oldOutOfData = outOfData;
                    input = entity.getCharPointer();
                    outOfData = false;
                    while (!stopped() && readElementTree(depth + 1))
                    {
                    }
                    input = oldInput;
                    outOfData = oldOutOfData;
                }
                continue;
            }
            while (*input != '<' && *input != '&')
            {
                if (*input == 0)
                {
                    outOfData = true;
                    return Step::ends;
                }
                ++input;
            }
        }
        // Back where the pass began (a processing instruction before text): the
        // parser would read the same again, for ever.
        if (input == preWhitespaceInput)
            unreadable = true;
        return Step::goesOn;
    }

    bool unreadable = false;
    int deepest = 0;
    const int depthLimit;
};
} // namespace

XmlReading probeXmlReading(const juce::String& text, int depthLimit)
{
    return ParserWalk(text, depthLimit).parseDocumentElement();
}

} // namespace qor
