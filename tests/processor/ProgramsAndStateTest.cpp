/*
 * Exercises programs and saved state. Applying a factory record writes its listed values, resets
 * the other per-program rows to defaults and keeps the globals. setParameterById clamps and
 * ignores bad input. A state written by one instance restores into a second to identical values
 * and identical bytes, and malformed, oversized or hostile blobs change nothing. stateVersion is
 * read before each call and compared afterwards, as the witness of whether anything was applied.
 */
#include "ProcessorFixture.h"

#include <functional>
#include <limits>

using namespace qor;

using ProgramsAndState = ProcessorFixture;

namespace
{
// Counts change gestures and value changes reported for the processor's parameters.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers on every parameter here and unregisters in the destructor, so a counter must not
    // outlive the processor it watches.
    explicit GestureCounter(QorProcessor& p) : processor(p)
    {
        for (auto* param : processor.getParameters())
            param->addListener(this);
    }
    ~GestureCounter() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener(this);
    }
    void parameterValueChanged(int, float) override { ++changes; }
    // Only gesture starts are counted, so each begin/end pair counts once and can be compared with
    // the value changes.
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }

    QorProcessor& processor;
    int changes = 0, gestures = 0;
};

// The blob a host would save for this instance.
juce::MemoryBlock stateOf(QorProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}
} // namespace

TEST_F(ProgramsAndState, ApplyingAProgramSetsItsValuesDefaultsTheUnlistedAndKeepsTheGlobals)
{
    QorProcessor p;
    // Per-program and global values are changed before the program change, to see which of them
    // survive it.
    p.setParameterById("mono", 2);
    p.setParameterById("body", 3);
    p.setParameterById("vol", 0.25);
    p.setParameterById("bendRange", 12);
    // After program 16, mono and body are back at 0, bodyMix at 0.3 and vary at 0.15 despite the
    // edits, while vol and bendRange keep 0.25 and 12.
    p.setCurrentProgram(16);
    EXPECT_EQ(p.getPresetName(), "Snowflake Drum");
    EXPECT_EQ(p.getCurrentProgram(), 16);
    EXPECT_EQ(paramValue(p, "shape"), 5.0f);
    EXPECT_EQ(paramValue(p, "pos"), 0.4864f);
    EXPECT_EQ(paramValue(p, "mono"), 0.0f);
    EXPECT_EQ(paramValue(p, "body"), 0.0f);
    EXPECT_EQ(paramValue(p, "bodyMix"), 0.3f);
    EXPECT_EQ(paramValue(p, "vary"), 0.15f);
    EXPECT_EQ(paramValue(p, "vol"), 0.25f);
    EXPECT_EQ(paramValue(p, "bendRange"), 12.0f);

    // Out-of-range indices change nothing at all.
    const int version = p.stateVersion.load();
    // Both -1 and one past the last index are turned away before anything is touched.
    p.setCurrentProgram(-1);
    p.setCurrentProgram(p.getNumPrograms());
    EXPECT_EQ(p.stateVersion.load(), version);
    EXPECT_EQ(p.getCurrentProgram(), 16);
}

TEST_F(ProgramsAndState, EveryChangeIsOneGestureAndReapplyingSendsNone)
{
    QorProcessor p;
    // Starting from program 0 gives the change to program 8 a known set of values that differ.
    p.setCurrentProgram(0);
    GestureCounter counter(p);
    p.setCurrentProgram(8); // "Torus Gong"
    EXPECT_GT(counter.gestures, 0);
    // Each changed parameter reports exactly one gesture start and one value change.
    EXPECT_EQ(counter.gestures, counter.changes);

    counter.gestures = counter.changes = 0;
    const int version = p.stateVersion.load();
    // Reapplying the current program changes no value, so no gesture is sent, yet stateVersion
    // still moves by one.
    p.setCurrentProgram(8);
    EXPECT_EQ(counter.gestures, 0);
    EXPECT_EQ(p.stateVersion.load(), version + 1);
}

TEST_F(ProgramsAndState, RecordsAreReadByTheTypeOfTheirValues)
{
    QorProcessor p;
    // The DynamicObjects are owned by the vars that wrap them. One well-formed record and one
    // entry that is not an object go on the end of the list.
    auto* record = new juce::DynamicObject();
    auto* values = new juce::DynamicObject();
    // Values are read by their var type: integer 12 is clamped to the last shape, 7; boolean true
    // gives 1. The string "0.9" is not taken as a number, so geo stays at its default 0.111.
    values->setProperty("shape", 12);
    values->setProperty("tune", true);
    values->setProperty("geo", "0.9");
    record->setProperty("p", juce::var(values));
    p.factoryPresetList.add(juce::var(record));
    p.factoryPresetList.add(juce::var(42));

    p.setCurrentProgram(p.getNumPrograms() - 2);
    EXPECT_EQ(paramValue(p, "shape"), 7.0f);
    EXPECT_EQ(paramValue(p, "tune"), 1.0f);
    EXPECT_EQ(paramValue(p, "geo"), 0.111f);
    // A record with no name gives an empty preset name.
    EXPECT_EQ(p.getPresetName(), "");

    // An entry that is not an object applies the default to every row and has an empty program
    // name.
    p.setCurrentProgram(p.getNumPrograms() - 1); // not an object: all defaults
    EXPECT_EQ(paramValue(p, "shape"), 0.0f);
    EXPECT_EQ(p.getProgramName(p.getNumPrograms() - 1), "");
}

TEST_F(ProgramsAndState, SetParameterByIdClampsIgnoresUnknownIdsAndNonFiniteValues)
{
    QorProcessor p;
    // Out-of-range values clamp to the spec's range, so 4.0 gives geo 1.0.
    p.setParameterById("geo", 4.0);
    EXPECT_EQ(paramValue(p, "geo"), 1.0f);
    // Choice values round to the nearest index: 2.6 becomes 3.
    p.setParameterById("shape", 2.6);
    EXPECT_EQ(paramValue(p, "shape"), 3.0f);
    const int version = p.stateVersion.load();
    p.setParameterById("Geo", 0.5);
    p.setParameterById("strange", 0.5);
    p.setParameterById("geo", std::numeric_limits<double>::quiet_NaN());
    p.setParameterById("geo", std::numeric_limits<double>::infinity());
    // As a float, 1 - 1e-8 rounds to the 1.0 already held, so it is no change. Wrong-case or
    // unknown ids, NaN and infinity are ignored, and none of these five calls moves stateVersion.
    p.setParameterById("geo", 1.0 - 1e-8);
    EXPECT_EQ(paramValue(p, "geo"), 1.0f);
    EXPECT_EQ(p.stateVersion.load(), version);
}

TEST_F(ProgramsAndState, StateRoundTripsIntoASecondInstance)
{
    QorProcessor a;
    a.setCurrentProgram(22);
    a.setParameterById("pos", 0.123);
    a.setParameterById("vol", 0.4);
    a.setPresetName("My Harp");
    const auto block = stateOf(a);
    // Writing twice gives the same bytes, so the blob depends only on the state.
    EXPECT_EQ(stateOf(a), block);

    QorProcessor b;
    const int version = b.stateVersion.load();
    b.setStateInformation(block.getData(), (int)block.getSize());
    // Restoring moves stateVersion, and the name, the program index and every value come across.
    EXPECT_GT(b.stateVersion.load(), version);
    EXPECT_EQ(b.getPresetName(), "My Harp");
    EXPECT_EQ(b.getCurrentProgram(), 22);
    for (const auto& s : getParameterSpecs())
        EXPECT_EQ(paramValue(b, s.id), paramValue(a, s.id)) << s.id;
}

// Every state the processor writes must restore, in a second instance, to the
// same values: whatever name the page or a restored state gave it, and values
// at the ends of their ranges. Stored names are cut to whole characters.
TEST_F(ProgramsAndState, EveryWrittenStateReadsBackIntoASecondInstance)
{
    // a(n) builds a name of n 'a' characters to probe the length limit.
    const auto a = [](int n) { return juce::String::repeatedString("a", n); };
    const juce::String emoji = juce::CharPointer_UTF8("\xf0\x9f\x8e\x89");
    const juce::String loneSurrogate = juce::JSON::parse("[\"half \\ud83c\"]")[0].toString();
    const juce::String controls =
        juce::CharPointer_UTF8("\x01\t\n\r\x1f\x7f \"quoted\" & <tag> ']]>' \xe2\x80\xa8");
    struct Case
    {
        juce::String name, storedName;
        std::function<float(const ParameterSpec&)> value;
    };
    const std::function<float(const ParameterSpec&)> lowest = [](const ParameterSpec& s)
    { return s.minimum; };
    const std::function<float(const ParameterSpec&)> highest = [](const ParameterSpec& s)
    { return s.maximum; };
    const std::function<float(const ParameterSpec&)> tiny = [](const ParameterSpec& s)
    { return s.type == ParameterType::Float ? std::numeric_limits<float>::denorm_min() : s.minimum; };
    const std::function<float(const ParameterSpec&)> awkward = [](const ParameterSpec& s)
    { return s.type == ParameterType::Float ? std::nextafter(1.0f, 0.0f) * 0.7071067f : s.defaultValue; };
    // Names longer than maxPresetNameLength are cut to that length. In the emoji row the cut falls
    // after the four-byte character, not inside it, and drops the trailing "b". The lone surrogate
    // and the control characters are stored unchanged. The value functions give each row's
    // minimum, its maximum, the smallest float denormal, or an uneven fraction just below 0.7071.
    const Case cases[] = {
        {"", "", lowest},
        {a(QorProcessor::maxPresetNameLength), a(QorProcessor::maxPresetNameLength), highest},
        {a(QorProcessor::maxPresetNameLength + 1), a(QorProcessor::maxPresetNameLength), tiny},
        {a(1100000), a(QorProcessor::maxPresetNameLength), awkward},
        {a(QorProcessor::maxPresetNameLength - 1) + emoji + "b",
         a(QorProcessor::maxPresetNameLength - 1) + emoji, highest},
        {loneSurrogate, loneSurrogate, tiny},
        {controls, controls, awkward},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.storedName.substring(0, 40).toStdString());
        QorProcessor first;
        // Program 29 is applied first so the restored program index is checked against something
        // other than 0.
        first.setCurrentProgram(29);
        for (const auto& spec : getParameterSpecs())
            first.setParameterById(spec.id, c.value(spec));
        first.setPresetName(c.name);
        EXPECT_EQ(first.getPresetName(), c.storedName);
        const auto block = stateOf(first);

        QorProcessor second;
        const int version = second.stateVersion.load();
        second.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_GT(second.stateVersion.load(), version);
        EXPECT_EQ(second.getPresetName(), c.storedName);
        EXPECT_EQ(second.getCurrentProgram(), 29);
        for (const auto& spec : getParameterSpecs())
            EXPECT_EQ(paramValue(second, spec.id), paramValue(first, spec.id)) << spec.id;
        // Restoring and then writing again reproduces the same blob, so a save cycle introduces no
        // drift.
        EXPECT_EQ(stateOf(second), block);
    }
}

// Content of a restored state that the processor does not use is written back
// with it, unless JUCE's escaping would grow it past what a restore accepts
// (a raw '>' is written as "&gt;").
TEST_F(ProgramsAndState, RestoredContentItDoesNotUseNeverMakesItsStateUnreadable)
{
    // With 10 characters, the unused attribute and the junk element are written back. With 450000,
    // escaping each '>' to "&gt;" would push the blob past the restore limit, so that content is
    // dropped instead.
    for (const int extra : {10, 450000})
    {
        const auto restored =
            stateBlobOf("<QuorlithOneState program=\"3\" presetName=\"N\" x=\"" +
                        juce::String::repeatedString(">", extra) +
                        "\"><PARAM id=\"geo\" value=\"0.9\" y=\"1\"/><junk a=\"" +
                        juce::String::repeatedString(">", extra) + "\"/></QuorlithOneState>");
        QorProcessor first;
        first.setStateInformation(restored.getData(), (int)restored.getSize());
        ASSERT_EQ(paramValue(first, "geo"), 0.9f);
        const auto block = stateOf(first);
        // 1 << 20 bytes is the largest blob a restore takes; the oversized case in the next test
        // is twice that.
        EXPECT_LE(block.getSize(), 1u << 20);
        // Skips the first 8 bytes, the binary header in front of the XML text.
        const auto text =
            juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)block.getSize() - 8);
        EXPECT_EQ(text.contains("<junk"), extra == 10);

        QorProcessor second;
        const int version = second.stateVersion.load();
        second.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_GT(second.stateVersion.load(), version) << extra;
        EXPECT_EQ(paramValue(second, "geo"), 0.9f);
        EXPECT_EQ(second.getPresetName(), "N");
        // currentProgram is read directly to see the stored index 3 itself, not the value
        // getCurrentProgram reports.
        EXPECT_EQ(second.currentProgram.load(), 3);
    }
}

TEST_F(ProgramsAndState, MalformedStatesChangeNothing)
{
    QorProcessor p;
    auto blob = [](const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        return block;
    };
    // Each bad blob is made from a valid one or wrapped around XML text, so only one thing is
    // wrong in each.
    juce::MemoryBlock good = stateOf(p);
    juce::MemoryBlock wrongMagic = good;
    // XORing the first byte with 0x55 breaks the header's leading bytes while keeping the length.
    static_cast<char*>(wrongMagic.getData())[0] ^= 0x55;
    juce::MemoryBlock tooShort(good.getData(), 8);
    const juce::MemoryBlock badXml = stateBlobOf("<QuorlithOneState><PARAM");
    // Two MiB, zero-filled, starting with a valid state, so only its size is wrong.
    juce::MemoryBlock oversized(2u << 20, true);
    std::memcpy(oversized.getData(), good.getData(), good.getSize());

    // A non-finite parameter value rejects the whole state, not just that parameter. The DOCTYPE,
    // ENTITY and processing-instruction cases must be refused before JUCE's parser is reached at
    // all.
    const juce::MemoryBlock cases[] = {
        tooShort,
        wrongMagic,
        badXml,
        blob("<OtherState program=\"3\"><PARAM id=\"geo\" value=\"0.9\"/></OtherState>"),
        blob("<QuorlithOneState program=\"3\" presetName=\"x\"><PARAM id=\"geo\" "
             "value=\"nan\"/></QuorlithOneState>"),
        blob("<QuorlithOneState program=\"3\" presetName=\"x\"><PARAM id=\"geo\" "
             "value=\"inf\"/></QuorlithOneState>"),
        // a processing instruction inside the content sends JUCE's parser into an endless loop
        stateBlobOf(
            "<?xml version=\"1.0\"?><QuorlithOneState program=\"3\"><PARAM id=\"geo\" value=\"0.9\"/> "
            "<?x?>a</QuorlithOneState>"),
        // JUCE expands entities recursively and without a cap: a self-referring
        // one overflows the stack, a large one referenced often takes seconds
        stateBlobOf("<!DOCTYPE QuorlithOneState [<!ENTITY a \"x&a;\">]><QuorlithOneState program=\"3\" "
                    "presetName=\"&a;\"><PARAM id=\"geo\" value=\"0.9\"/></QuorlithOneState>"),
        stateBlobOf("<?xml version=\"1.0\"?><!DOCTYPE QuorlithOneState [<!ENTITY x \"" +
                    juce::String::repeatedString("x", 1000) +
                    "\">]><QuorlithOneState program=\"3\" presetName=\"" +
                    juce::String::repeatedString("&x;", 20) +
                    "\"><PARAM id=\"geo\" value=\"0.9\"/></QuorlithOneState>"),
        stateBlobOf("<!doctype QuorlithOneState><QuorlithOneState program=\"3\"><PARAM id=\"geo\" "
                    "value=\"0.9\"/></QuorlithOneState>"),
        stateBlobOf("<QuorlithOneState program=\"3\"><!ENTITY a \"b\"><PARAM id=\"geo\" "
                    "value=\"0.9\"/></QuorlithOneState>"),
        oversized,
    };
    // Geo is moved off program 0's value, so a partly applied state would show.
    p.setParameterById("geo", 0.25);
    const int version = p.stateVersion.load();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        p.setStateInformation(c.getData(), (int)c.getSize());
        // No case is applied even in part: version, geo, name and program all stay as they were.
        EXPECT_EQ(p.stateVersion.load(), version);
        EXPECT_EQ(paramValue(p, "geo"), 0.25f);
        EXPECT_EQ(p.getPresetName(), "Glass Marble");
        EXPECT_EQ(p.getCurrentProgram(), 0);
    }
    // A null pointer with zero size is ignored as well.
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(p.stateVersion.load(), version);

    // Case of the root tag is ignored; an out-of-range program reads back clamped.
    const auto lower =
        blob("<quorlithonestate program=\"99\"><PARAM id=\"geo\" value=\"0.75\"/></quorlithonestate>");
    // The root tag matches regardless of case. Program 99 is kept as stored in currentProgram,
    // while getCurrentProgram reports the last program. With no presetName attribute the name
    // comes out empty.
    p.setStateInformation(lower.getData(), (int)lower.getSize());
    EXPECT_EQ(paramValue(p, "geo"), 0.75f);
    EXPECT_EQ(p.currentProgram.load(), 99);
    EXPECT_EQ(p.getCurrentProgram(), p.getNumPrograms() - 1);
    EXPECT_EQ(p.getPresetName(), "");
}
