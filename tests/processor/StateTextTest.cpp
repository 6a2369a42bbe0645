#include "StateText.h"
#include "ProcessorFixture.h"

using namespace qor;

using StateText = ProcessorFixture;

// RFC 3629 at every boundary: the last and first code point of each length,
// the overlong forms just below them, the surrogates, the end of Unicode, bytes
// that never start a character and sequences cut short or broken.
TEST(StateTextUtf8, AcceptsExactlyWellFormedUtf8)
{
    struct Case
    {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"\x01", true},
        {"\x7f", true},
        {"\x80", false},
        {"\xbf", false},
        {"\xc0\x80", false},
        {"\xc1\xbf", false},
        {"\xc2\x80", true},
        {"\xdf\xbf", true},
        {"\xe0\x80\x80", false},
        {"\xe0\x9f\xbf", false},
        {"\xe0\xa0\x80", true},
        {"\xed\x9f\xbf", true},
        {"\xed\xa0\x80", false},
        {"\xed\xbf\xbf", false},
        {"\xee\x80\x80", true},
        {"\xef\xbf\xbf", true},
        {"\xf0\x80\x80\x80", false},
        {"\xf0\x8f\xbf\xbf", false},
        {"\xf0\x90\x80\x80", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\xf4\x90\x80\x80", false},
        {"\xf5\x80\x80\x80", false},
        {"\xf8\x88\x80\x80\x80", false},
        {"\xfc\x84\x80\x80\x80\x80", false},
        {"\xfe", false},
        {"\xff", false},
        {"\xc2", false},
        {"\xe0\xa0", false},
        {"\xf0\x90\x80", false},
        {"\xc2\x41", false},
        {"\xe0\xa0\xc0", false},
        {"\xf0\x90\x80\x7f", false},
        {"\xc2\x80\x80", false},
    };
    for (const auto& c : cases)
    {
        const std::string bytes(c.bytes);
        std::string hex;
        for (const unsigned char b : bytes)
            hex += juce::String::toHexString((int)b).paddedLeft('0', 2).toStdString() + " ";
        EXPECT_EQ(isWellFormedUtf8(bytes.data(), bytes.size()), c.valid) << hex;
        // The same inside a text, and a NUL counted as a character.
        const std::string inText = "ab" + bytes + std::string(1, '\0') + "c";
        EXPECT_EQ(isWellFormedUtf8(inText.data(), inText.size()), c.valid) << "in a text: " << hex;
    }
}

// States that once crashed or hung the processor (JUCE's String copying an
// overlong NUL, the parser's stack, its endless loop, its read past the end)
// are refused whole; the next good state restores every parameter.
TEST_F(StateText, HostileStatesAreRefusedAndTheNextStateRestores)
{
    QorProcessor p;
    QorProcessor source;
    const auto& specs = getParameterSpecs();
    for (const auto& s : specs)
        source.setParameterById(s.id, s.minimum + 0.37 * (s.maximum - s.minimum));
    source.setPresetName("Good");
    juce::MemoryBlock good;
    source.getStateInformation(good);

    for (const auto& hostile : hostileStates())
    {
        SCOPED_TRACE(hostile.name);
        ASSERT_LT(hostile.blob.getSize(), (size_t)maxStateBytes);
        const int version = p.stateVersion.load();
        const float geo = paramValue(p, "geo");
        p.setStateInformation(hostile.blob.getData(), (int)hostile.blob.getSize());
        EXPECT_EQ(p.stateVersion.load(), version);
        EXPECT_EQ(paramValue(p, "geo"), geo);

        p.setStateInformation(good.getData(), (int)good.getSize());
        EXPECT_EQ(p.getPresetName(), "Good");
        for (const auto& s : specs)
            EXPECT_EQ(paramValue(p, s.id), paramValue(source, s.id)) << s.id;
        p.setCurrentProgram(0);
    }
}

TEST_F(StateText, TextsTheParserReadsSafelyAreAccepted)
{
    QorProcessor p;
    // A declaration, comments, CDATA, processing instructions before elements,
    // entities, a slash in an attribute, multi-byte text and a little nesting.
    const auto shallow = stateBlobOf(juce::String::fromUTF8(
        "<?xml version=\"1.0\"?><!-- saved --><QuorlithOneState program=\"3\" presetName=\"a/b &amp; "
        "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\"><PARAM id=\"geo\" value=\"0.9\"/><?p?><![CDATA[</x>]]><PARAM "
        "id=\"pos\" value=\"0.2\"></PARAM><x><y><z/></y></x>&#x3c;</QuorlithOneState>"));
    const int version = p.stateVersion.load();
    p.setStateInformation(shallow.getData(), (int)shallow.getSize());
    EXPECT_GT(p.stateVersion.load(), version);
    EXPECT_EQ(paramValue(p, "geo"), 0.9f);
    EXPECT_EQ(paramValue(p, "pos"), 0.2f);
    EXPECT_EQ(p.getPresetName(), juce::String::fromUTF8("a/b & \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9"));

    // Bytes after the text's terminating zero are not part of it, even when its
    // length says so.
    auto trailing =
        stateBlobOf("<QuorlithOneState program=\"3\"><PARAM id=\"geo\" value=\"0.4\"/></QuorlithOneState>");
    trailing.append("\xc0\x80\xff", 3);
    const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32)trailing.getSize() - 8);
    std::memcpy(static_cast<char*>(trailing.getData()) + 4, &length, 4);
    p.setStateInformation(trailing.getData(), (int)trailing.getSize());
    EXPECT_EQ(paramValue(p, "geo"), 0.4f);
}
