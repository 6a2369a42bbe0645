/*
 * Parses the texts of the two per-user files. A nesting scan runs first, then parseJsonText, then
 * shape and size checks, giving unreadable with "tooLarge" or "damaged". Controller numbers and
 * learn assignments are also read from the parsed object.
 */
#include "UserFileParsing.h"

#include "JsonText.h"
#include "ParameterTable.h"

namespace qor
{
namespace
{

UserFileContents unreadable(const char* why)
{
    UserFileContents contents;
    contents.state = UserFileContents::State::unreadable;
    contents.why = why;
    return contents;
}

UserFileContents readable(const juce::var& value)
{
    UserFileContents contents;
    contents.state = UserFileContents::State::readable;
    contents.value = value;
    return contents;
}

} // namespace

bool jsonNestingWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0; // JUCE reads strings in double and in single quotes
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\' && !p.isEmpty())
                p.getAndAdvance();
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

int parseControllerNumber(const juce::String& name)
{
    // Examples: "  -0" gives 0, "-3" gives -1, "7x" gives 7, "" gives 0, and "200" gives -1.
    auto p = name.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int v = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        v = juce::jmin(128, v * 10 + (int)(c - '0'));
    if (v > 127 || (negative && v != 0))
        return -1;
    return v;
}

bool userListFitsPage(const juce::var& list)
{
    // Measured on the one-line text, the form in which the list reaches the page.
    const auto text = toJsonText(list, true);
    return (juce::int64)text.getNumBytesAsUTF8() <= maxUserListBytes &&
           jsonNestingWithin(text, maxUserListDepth);
}

UserFileContents readUserPresetsText(const juce::String& text)
{
    // The nesting first: JUCE's parser would overflow the stack on a deep text.
    if (!jsonNestingWithin(text, maxUserListDepth))
        return unreadable("tooLarge");
    const auto parsed = parseJsonText(text);
    // The parsed value must be an array before its size is measured, so a non-array is damaged
    // rather than too large.
    if (!parsed.isArray())
        return unreadable("damaged");
    if (!userListFitsPage(parsed))
        return unreadable("tooLarge");
    return readable(parsed);
}

UserFileContents readMidiLearnText(const juce::String& text)
{
    // The learn file uses the same depth limit as the preset list.
    if (!jsonNestingWithin(text, maxUserListDepth))
        return unreadable("tooLarge");
    const auto parsed = parseJsonText(text);
    // Any object passes here; its properties are filtered later by midiLearnAssignments.
    if (parsed.getDynamicObject() == nullptr)
        return unreadable("damaged");
    return readable(parsed);
}

std::vector<std::pair<int, int>> midiLearnAssignments(const juce::var& object)
{
    std::vector<std::pair<int, int>> assignments;
    if (auto* properties = object.getDynamicObject())
        for (const auto& property : properties->getProperties())
        {
            // Distinct names can give one controller, as "7" and " 7" do; both are kept in file
            // order.
            const int controller = parseControllerNumber(property.name.toString());
            const int index = findParameterIndex(property.value.toString());
            if (controller >= 0 && index >= 0)
                assignments.emplace_back(controller, index);
        }
    return assignments;
}

} // namespace qor
