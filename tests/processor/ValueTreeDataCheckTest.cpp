/*
 * Tests isReadableValueTreeData, a check run on bytes before they reach JUCE's ValueTree reader.
 * written serialises a tree with writeToStream into a std::string, and readable passes those bytes
 * to the check. The first test feeds trees that JUCE itself wrote: each is accepted whole or with
 * bytes after it, while every shorter prefix and every tree that is too deep is refused. The
 * second test builds byte strings by hand to cover counts, sizes and names that the check must
 * refuse.
 */
#include "ValueTreeDataCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <string>

using namespace qor;

namespace
{
std::string written(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

bool readable(const std::string& bytes)
{
    return isReadableValueTreeData(bytes.data(), bytes.size());
}

// A tree with every kind of value JUCE writes, children `levels` deep.
juce::ValueTree everyKind(int levels)
{
    juce::ValueTree tree("node");
    tree.setProperty("int", 7, nullptr);
    tree.setProperty("int64", (juce::int64)1 << 40, nullptr);
    tree.setProperty("double", 0.25, nullptr);
    tree.setProperty("no", false, nullptr);
    tree.setProperty("text", juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f\x65 \xf0\x9f\x8e\xb5")),
                     nullptr);
    tree.setProperty("blob", juce::var(juce::MemoryBlock("\0\1\2", 3)), nullptr);
    // An array inside an array, so the array value carries nested arrays.
    juce::Array<juce::var> inner{1, "two"}, outer{juce::var(inner), 3.5};
    tree.setProperty("array", outer, nullptr);
    // everyKind(n) nests n "node" trees, and each one also has a "leaf" child, so the tree is n +
    // 1 levels deep.
    if (levels > 1)
        tree.appendChild(everyKind(levels - 1), nullptr);
    tree.appendChild(juce::ValueTree("leaf"), nullptr);
    return tree;
}

// 2^31 - 1 as a compressed int.
const std::string most("\x04\xff\xff\xff\x7f", 5);
} // namespace

// What JUCE writes passes, whole or followed by other bytes; every part of it
// cut short is refused, as are trees nested deeper than the limit.
TEST(ValueTreeDataCheck, AcceptsWhatJuceWritesAndNothingCutShort)
{
    juce::ValueTree bypass("JUCEPrivateData");
    bypass.setProperty("Bypass", true, nullptr);
    // maxValueTreeDataDepth - 2 levels plus the leaf stays one level under the limit, while + 2 at
    // the end goes beyond it.
    for (const auto& tree : {bypass, everyKind(1), everyKind(maxValueTreeDataDepth - 2)})
    {
        const auto bytes = written(tree);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(readable(bytes)) << tree.getType().toString();
        // Bytes after a complete tree are accepted, so the check reads one tree and ignores what
        // follows.
        EXPECT_TRUE(readable(bytes + std::string("\0\xff junk", 7)));
        // Every prefix from length 0 to size - 1 is tried, the empty one included.
        for (size_t n = 0; n < bytes.size(); ++n)
            ASSERT_FALSE(readable(bytes.substr(0, n))) << n << " of " << bytes.size();
    }
    EXPECT_FALSE(readable(written(everyKind(maxValueTreeDataDepth + 2))));
}

// Counts and sizes that JUCE's reader would trust: it would loop for billions
// of entries or reserve gigabytes. Also names JUCE's strings misread.
TEST(ValueTreeDataCheck, RefusesCountsAndTextsTheReaderWouldTrust)
{
    const std::string type("T\0", 2), bypass("Bypass\0", 7);
    // "\x01\x01" and "\x01\x02" are compressed ints of 1 and 2, laid out like most: a size byte
    // followed by the value bytes.
    const std::string noProperties("\0", 1), oneProperty("\x01\x01", 2), noChildren("\0", 1);
    struct Case
    {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"an empty tree", type + noProperties + noChildren, true},
        {"2^31 - 1 properties", type + most, false},
        {"2^31 - 1 children", type + noProperties + most, false},
        {"a child count one too many",
         type + noProperties + "\x01\x02" + "C" + '\0' + noProperties + noChildren, false},
        {"an array of 2^31 - 1 values", type + oneProperty + bypass + "\x01\x06\x07" + most + noChildren,
         false},
        {"a value of 2^31 - 1 bytes", type + oneProperty + bypass + most + "\x08" + noChildren, false},
        {"a negative count", type + "\x81\x01", false},
        {"a count of five bytes", type + "\x05\x01\0\0\0\0", false},
        {"an empty type", std::string("\0", 1) + noProperties + noChildren, false},
        {"an empty property name", type + oneProperty + '\0' + "\x01\x02" + noChildren, false},
        {"an overlong NUL in the type", std::string("\xc0\x80\0", 3) + noProperties + noChildren, false},
        {"a surrogate in a text value", type + oneProperty + bypass + "\x01\x04\x05\xed\xa0\x80" + noChildren,
         false},
        {"an unknown value, skipped by its size", type + oneProperty + bypass + "\x01\x03\x63xy" + noChildren,
         true},
        {"no terminating zero", std::string("T"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readable(c.bytes), c.readable) << c.name;
    // A null pointer with zero length is refused and not read.
    EXPECT_FALSE(isReadableValueTreeData(nullptr, 0));
}
