// Merging one instance's changes into a per-user file as other instances
// left it.

#include "UserFileMerge.h"
#include "JsonText.h"

#include <gtest/gtest.h>

using namespace qor;

namespace
{

// A list written compactly: "A1" is {"name": "A", "p": {"geo": 1}}; any other
// item is JSON of its own ("[1]" the array [1]).
juce::Array<juce::var> list(std::initializer_list<const char*> items)
{
    juce::Array<juce::var> result;
    for (const juce::String item : items)
    {
        // A leading letter selects the preset form: "A12" becomes name "A" with geo 12. An empty
        // item or one starting with anything else is parsed as JSON, so "7" is the number 7.
        if (item.isNotEmpty() && juce::CharacterFunctions::isLetter(item[0]))
            result.add(juce::JSON::parse("{\"name\": \"" + item.substring(0, 1) +
                                         "\", \"p\": {\"geo\": " + item.substring(1) + "}}"));
        else
            result.add(juce::JSON::fromString(item));
    }
    return result;
}

juce::String text(const juce::Array<juce::var>& l)
{
    juce::StringArray items;
    for (const auto& e : l)
        items.add(e.getDynamicObject() != nullptr ? e["name"].toString() + e["p"]["geo"].toString()
                                                  : toJsonText(e, true));
    return items.joinIntoString(" ");
}

} // namespace

TEST(UserFileMerge, APagesChangesJoinTheFileAsItIsNow)
{
    struct Case
    {
        const char* what;
        // current is the file as other instances left it, put holds this page's saved presets and
        // removed its deleted ones.
        juce::Array<juce::var> current, put, removed;
        const char* expected;
    };
    // The expectations show how items match. A put replaces the first item of its name in place,
    // or is appended when no item has that name; "several at once" yields "A2 B1 C1". A removal
    // matches a whole item, so removing A1 keeps an A2 changed elsewhere.
    const Case cases[] = {
        {"nothing", list({"A1", "B1"}), {}, {}, "A1 B1"},
        {"added", list({"A1", "C1"}), list({"B1"}), {}, "A1 C1 B1"},
        {"added to an emptied file", list({}), list({"B1"}), {}, "B1"},
        {"changed in place", list({"C1", "A1", "B1"}), list({"A2"}), {}, "C1 A2 B1"},
        {"changed here after a change elsewhere: this page's", list({"A3"}), list({"A2"}), {}, "A2"},
        {"changed here, deleted elsewhere: back", list({"B1"}), list({"A2"}), {}, "B1 A2"},
        {"deleted", list({"A1", "B1", "C1"}), {}, list({"A1"}), "B1 C1"},
        {"deleted here, changed elsewhere: kept", list({"A2", "B1"}), {}, list({"A1"}), "A2 B1"},
        {"deleted here and elsewhere", list({"B1"}), {}, list({"A1"}), "B1"},
        {"the first of two of a name changed", list({"A1", "A2"}), list({"A3"}), {}, "A3 A2"},
        {"the second of two of a name deleted", list({"A1", "A2"}), {}, list({"A2"}), "A1"},
        {"renamed", list({"A1", "B1", "D1"}), list({"C1"}), list({"A1"}), "B1 D1 C1"},
        {"several at once, as an imported file", list({"A1"}), list({"B1", "A2", "C1"}), {}, "A2 B1 C1"},
        {"elements that are no preset stay", list({"[1]", "7", "A1"}), list({"B1"}), {}, "[1] 7 A1 B1"},
        {"an element that is no preset deleted", list({"[1]", "A1"}), {}, list({"[1]"}), "A1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(mergeUserPresets(c.current, {c.put, c.removed})), c.expected) << c.what;
}

TEST(UserFileMerge, LearnedControllersJoinTheFileAsItIsNow)
{
    // Maps written as {controller, parameter} pairs; every other controller -1.
    using Pairs = std::vector<std::pair<int, int>>;
    const auto map = [](const Pairs& pairs)
    {
        // Each entry is indexed by controller number and holds a parameter, with -1 meaning
        // unassigned.
        ControllerMap m;
        m.fill(-1);
        for (const auto& [c, t] : pairs)
            m[(size_t)c] = t;
        return m;
    };
    struct Case
    {
        const char* what;
        Pairs before, local, now, expected;
    };
    // The maps are given in the order before, local, now. Learning controller 1 for parameter 10
    // drops 5 and 6 from that parameter even though they come from the file. A controller changed
    // only elsewhere keeps the file's value, and a clash on one controller goes to the local map.
    const Case cases[] = {
        {"learned here, learned elsewhere", {}, {{1, 10}}, {{2, 11}}, {{1, 10}, {2, 11}}},
        {"learned here: the parameter's other controllers go, here and elsewhere",
         {{5, 10}},
         {{1, 10}},
         {{5, 10}, {6, 10}, {2, 11}},
         {{1, 10}, {2, 11}}},
        {"cleared here", {{1, 10}, {2, 11}}, {{2, 11}}, {{1, 10}, {2, 11}, {3, 12}}, {{2, 11}, {3, 12}}},
        {"cleared here, assigned anew elsewhere", {{1, 10}}, {}, {{1, 12}}, {{1, 12}}},
        {"unchanged here, changed elsewhere", {{1, 10}}, {{1, 10}}, {{1, 11}}, {{1, 11}}},
        {"the same controller learned here and elsewhere: this one's", {}, {{1, 10}}, {{1, 11}}, {{1, 10}}},
        {"the file emptied elsewhere", {{1, 10}}, {{1, 10}}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeMidiLearn(map(c.before), map(c.local), map(c.now)), map(c.expected)) << c.what;
}
