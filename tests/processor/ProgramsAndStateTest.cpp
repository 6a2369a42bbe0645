#include "ProcessorFixture.h"

using namespace qor;

using ProgramsAndState = ProcessorFixture;

namespace
{
// Counts change gestures and value changes reported for the processor's parameters.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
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
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }

    QorProcessor& processor;
    int changes = 0, gestures = 0;
};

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
    p.setParameterById("mono", 2);
    p.setParameterById("body", 3);
    p.setParameterById("vol", 0.25);
    p.setParameterById("bendRange", 12);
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
    p.setCurrentProgram(-1);
    p.setCurrentProgram(p.getNumPrograms());
    EXPECT_EQ(p.stateVersion.load(), version);
    EXPECT_EQ(p.getCurrentProgram(), 16);
}

TEST_F(ProgramsAndState, EveryChangeIsOneGestureAndReapplyingSendsNone)
{
    QorProcessor p;
    p.setCurrentProgram(0);
    GestureCounter counter(p);
    p.setCurrentProgram(8); // "Torus Gong"
    EXPECT_GT(counter.gestures, 0);
    EXPECT_EQ(counter.gestures, counter.changes);

    counter.gestures = counter.changes = 0;
    const int version = p.stateVersion.load();
    p.setCurrentProgram(8);
    EXPECT_EQ(counter.gestures, 0);
    EXPECT_EQ(p.stateVersion.load(), version + 1);
}

TEST_F(ProgramsAndState, RecordsAreReadByTheTypeOfTheirValues)
{
    QorProcessor p;
    auto* record = new juce::DynamicObject();
    auto* values = new juce::DynamicObject();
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
    EXPECT_EQ(p.getPresetName(), "");

    p.setCurrentProgram(p.getNumPrograms() - 1); // not an object: all defaults
    EXPECT_EQ(paramValue(p, "shape"), 0.0f);
    EXPECT_EQ(p.getProgramName(p.getNumPrograms() - 1), "");
}

TEST_F(ProgramsAndState, SetParameterByIdClampsIgnoresUnknownIdsAndNonFiniteValues)
{
    QorProcessor p;
    p.setParameterById("geo", 4.0);
    EXPECT_EQ(paramValue(p, "geo"), 1.0f);
    p.setParameterById("shape", 2.6);
    EXPECT_EQ(paramValue(p, "shape"), 3.0f);
    const int version = p.stateVersion.load();
    p.setParameterById("Geo", 0.5);
    p.setParameterById("strange", 0.5);
    p.setParameterById("geo", std::numeric_limits<double>::quiet_NaN());
    p.setParameterById("geo", std::numeric_limits<double>::infinity());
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
    EXPECT_EQ(stateOf(a), block);

    QorProcessor b;
    const int version = b.stateVersion.load();
    b.setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_GT(b.stateVersion.load(), version);
    EXPECT_EQ(b.getPresetName(), "My Harp");
    EXPECT_EQ(b.getCurrentProgram(), 22);
    for (const auto& s : getParameterSpecs())
        EXPECT_EQ(paramValue(b, s.id), paramValue(a, s.id)) << s.id;
}

TEST_F(ProgramsAndState, MalformedStatesChangeNothing)
{
    QorProcessor p;
    auto blob = [](const juce::String& xml) {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        return block;
    };
    auto rawBlob = [](const juce::String& text) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, false);
        out.writeInt(0x21324356);
        out.writeInt((int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte(0);
        return block;
    };
    juce::MemoryBlock good = stateOf(p);
    juce::MemoryBlock wrongMagic = good;
    static_cast<char*>(wrongMagic.getData())[0] ^= 0x55;
    juce::MemoryBlock tooShort(good.getData(), 8);
    juce::MemoryBlock badXml;
    {
        const juce::String text = "<QuorlithOneState><PARAM";
        juce::MemoryOutputStream out(badXml, false);
        out.writeInt(0x21324356);
        out.writeInt(text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte(0);
    }
    juce::MemoryBlock oversized(2u << 20, true);
    std::memcpy(oversized.getData(), good.getData(), good.getSize());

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
        rawBlob("<?xml version=\"1.0\"?><QuorlithOneState program=\"3\"><PARAM id=\"geo\" value=\"0.9\"/> "
                "<?x?>a</QuorlithOneState>"),
        // JUCE expands entities recursively and without a cap: a self-referring
        // one overflows the stack, a large one referenced often takes seconds
        rawBlob("<!DOCTYPE QuorlithOneState [<!ENTITY a \"x&a;\">]><QuorlithOneState program=\"3\" "
                "presetName=\"&a;\"><PARAM id=\"geo\" value=\"0.9\"/></QuorlithOneState>"),
        rawBlob("<?xml version=\"1.0\"?><!DOCTYPE QuorlithOneState [<!ENTITY x \"" +
                juce::String::repeatedString("x", 1000) +
                "\">]><QuorlithOneState program=\"3\" presetName=\"" +
                juce::String::repeatedString("&x;", 20) +
                "\"><PARAM id=\"geo\" value=\"0.9\"/></QuorlithOneState>"),
        rawBlob("<!doctype QuorlithOneState><QuorlithOneState program=\"3\"><PARAM id=\"geo\" "
                "value=\"0.9\"/></QuorlithOneState>"),
        rawBlob("<QuorlithOneState program=\"3\"><!ENTITY a \"b\"><PARAM id=\"geo\" "
                "value=\"0.9\"/></QuorlithOneState>"),
        oversized,
    };
    p.setParameterById("geo", 0.25);
    const int version = p.stateVersion.load();
    for (const auto& c : cases)
    {
        p.setStateInformation(c.getData(), (int) c.getSize());
        EXPECT_EQ(p.stateVersion.load(), version);
        EXPECT_EQ(paramValue(p, "geo"), 0.25f);
        EXPECT_EQ(p.getPresetName(), "Glass Marble");
        EXPECT_EQ(p.getCurrentProgram(), 0);
    }
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(p.stateVersion.load(), version);

    // Case of the root tag is ignored; an out-of-range program reads back clamped.
    const auto lower = blob("<quorlithonestate program=\"99\"><PARAM id=\"geo\" value=\"0.75\"/></quorlithonestate>");
    p.setStateInformation(lower.getData(), (int) lower.getSize());
    EXPECT_EQ(paramValue(p, "geo"), 0.75f);
    EXPECT_EQ(p.currentProgram.load(), 99);
    EXPECT_EQ(p.getCurrentProgram(), p.getNumPrograms() - 1);
    EXPECT_EQ(p.getPresetName(), "");
}
