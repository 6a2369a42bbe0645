#include "ProcessorFixture.h"

using namespace qor;

using StateText = ProcessorFixture;

// Blobs within the size limit that JUCE's XML parser cannot read safely: nesting
// deep enough to exhaust its stack, and a text that stops inside a multi-byte
// character, past whose end it reads. Both are refused like any malformed state.
TEST_F(StateText, TextsTheParserCannotReadSafelyAreRefused)
{
    QorProcessor p;
    const auto good = "<QuorlithOneState program=\"3\"><PARAM id=\"geo\" value=\"0.9\"/>";
    auto cut = stateBlobOf(juce::String(good) + "<PARAM id=\"pos\" value=\"0.5");
    static_cast<char*>(cut.getData())[cut.getSize() - 2] = (char)0xe2; // the last character: a lead byte
    const juce::MemoryBlock cases[] = {
        stateBlobOf(good + juce::String::repeatedString("<a x='/>'>", 90000) + "</QuorlithOneState>"),
        cut,
    };
    const int version = p.stateVersion.load();
    const float geo = paramValue(p, "geo");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ASSERT_LT(c.getSize(), 1u << 20);
        p.setStateInformation(c.getData(), (int)c.getSize());
        EXPECT_EQ(p.stateVersion.load(), version);
        EXPECT_EQ(paramValue(p, "geo"), geo);
    }

    // A declaration, a comment, a slash in an attribute and a little nesting are fine.
    const auto shallow = stateBlobOf("<?xml version=\"1.0\"?><!-- saved --><QuorlithOneState program=\"3\" "
                                     "presetName=\"a/b\"><PARAM id=\"geo\" value=\"0.9\"/><PARAM id=\"pos\" "
                                     "value=\"0.2\"></PARAM><x><y><z/></y></x></QuorlithOneState>");
    p.setStateInformation(shallow.getData(), (int)shallow.getSize());
    EXPECT_GT(p.stateVersion.load(), version);
    EXPECT_EQ(paramValue(p, "geo"), 0.9f);
    EXPECT_EQ(paramValue(p, "pos"), 0.2f);
    EXPECT_EQ(p.getPresetName(), "a/b");
}
