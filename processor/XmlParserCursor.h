#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// A reading position in a text, moved over white space, comments, processing
// instructions, quoted values and entities exactly as JUCE 7.0.5's XML parser
// moves its own (juce_XmlDocument.cpp; each function is named after the
// parser's function it shadows). XmlReadingProbe walks elements with it. The
// text must be well-formed UTF-8: the parser steps by lead bytes.
struct XmlParserCursor
{
    using Text = juce::String::CharPointerType;

    explicit XmlParserCursor(Text start) : input(start) {}

    // The parser's characters of names: ASCII letters, digits, '_', '-', ':'
    // and '.'; above U+009F whatever the C library calls a letter or digit.
    static bool isNameChar(juce::juce_wchar c);
    static Text endOfName(Text p);

    void skipNextWhiteSpace();
    juce::juce_wchar readNextChar();
    void readQuotedString();
    // The text of an entity the parser does not know (its name: the parser
    // reads no document type here); empty for the others, which give one
    // character.
    juce::String readEntity();

    Text input;
    bool outOfData = false;
    // The parser would have stepped past the text's terminating zero.
    bool pastTheEnd = false;
};

} // namespace qor
