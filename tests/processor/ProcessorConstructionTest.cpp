/*
 * Checks what a freshly built QorProcessor exposes before any audio runs. There is one host
 * parameter per table row, with matching id, name, default and parameter class. Program 0 is
 * applied to the non-global rows, and the MIDI-learn and pending-program state start idle. The
 * tests also cover the bus layouts it accepts and whether each float parameter's shown text reads
 * back to the same text. Each test builds its own processor inside ProcessorFixture, which gives
 * it a private HOME.
 */
#include "ProcessorFixture.h"

using namespace qor;

using ProcessorConstruction = ProcessorFixture;

TEST_F(ProcessorConstruction, HostParametersFollowTheTableAndProgramZeroIsApplied)
{
    QorProcessor p;
    const auto& specs = getParameterSpecs();
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), (int)specs.size());

    // Record 0 of the factory list keeps its values under "p"; a property it lacks comes back as a
    // void var.
    const auto glass = p.factoryPresetList[0].getProperty("p", {});
    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        const auto& s = specs[(size_t)i];
        EXPECT_EQ(ranged->getParameterID(), juce::String(s.id));
        EXPECT_EQ(ranged->getName(100), juce::String(s.name));
        // getDefaultValue is normalised, so it is mapped back into the spec's range before
        // comparing.
        EXPECT_NEAR(ranged->convertFrom0to1(ranged->getDefaultValue()), s.defaultValue, 1e-6) << s.id;

        // Non-globals hold program 0 (or the default where it lists none); globals the default.
        const auto listed = glass.getProperty(s.id, {});
        // Globals are compared against their default even where the record lists them, because
        // applying a program keeps them.
        const double expected = (!s.global && !listed.isVoid()) ? (double)listed : (double)s.defaultValue;
        EXPECT_NEAR(paramValue(p, s.id), expected, 1e-6) << s.id;
    }
    EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(params[ParamIndex::bendRange]), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(params[ParamIndex::tune]), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(params[ParamIndex::shape]), nullptr);
    EXPECT_EQ(params[ParamIndex::shape]->getCurrentValueAsText(), "N-Sphere");

    // Construction has already moved stateVersion past 1, while learnVersion still sits at 1.
    EXPECT_GT(p.stateVersion.load(), 1);
    EXPECT_EQ(p.learnVersion.load(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // -1 marks no queued program change and no parameter being learnt.
    EXPECT_EQ(p.pendingProgram.load(), -1);
    EXPECT_EQ(p.learnTarget.load(), -1);
    EXPECT_EQ(p.getPresetName(), "Glass Marble");
    EXPECT_EQ(p.getName(), "Quorlith Instruments One");
    EXPECT_EQ(p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    // Every one of the 128 controller numbers starts unmapped, as -1.
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ(p.ccMap[(size_t)c].load(), -1);
}

TEST_F(ProcessorConstruction, AcceptsOnlyAStereoMainOutput)
{
    QorProcessor p;
    using Set = juce::AudioChannelSet;
    // hasOutput false leaves the output bus list empty, which differs from a disabled set.
    struct Case
    {
        Set input;
        Set output;
        bool hasOutput;
        bool accepted;
    };
    // The input bus does not decide: disabled and stereo input are both accepted, while mono, 5.1
    // or no output bus are refused.
    const Case cases[] = {
        {Set::disabled(), Set::stereo(), true, true},   {Set::stereo(), Set::stereo(), true, true},
        {Set::disabled(), Set::mono(), true, false},    {Set::disabled(), Set::create5point1(), true, false},
        {Set::disabled(), Set::stereo(), false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input.getDescription() + " in, " +
                     (c.hasOutput ? c.output.getDescription() : juce::String("no")) + " out");
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        if (c.hasOutput)
            layout.outputBuses.add(c.output);
        EXPECT_EQ(p.isBusesLayoutSupported(layout), c.accepted);
    }
}

TEST_F(ProcessorConstruction, ValueTextsAreReadBackByTheHost)
{
    QorProcessor p;
    const auto& specs = getParameterSpecs();
    for (auto* param : p.getParameters())
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*>(param);
        if (f == nullptr)
            continue;
        juce::AudioProcessorParameter* base = f;
        for (float v : {0.0f, 0.05f, 0.3f, 0.5f, 0.77f, 1.0f})
        {
            // The value takes the host's path: plain value to 0..1, then to text, then text back
            // to 0..1, then back to a plain value.
            const auto text = base->getText(f->convertTo0to1(v), 100);
            const float back = f->convertFrom0to1(base->getValueForText(text));
            // Comparing text with text, not value with value, lets the display round without
            // failing.
            const auto again = base->getText(f->convertTo0to1(back), 100);
            // Typing the shown text back shows the same text.
            EXPECT_EQ(again, text) << f->getParameterID() << " at " << v;
        }
    }
    // A host typing a bare unit-less number.
    auto typed = [&](int index, const char* text)
    {
        juce::AudioProcessorParameter* param = p.getParameters()[index];
        return dynamic_cast<juce::RangedAudioParameter*>(param)->convertFrom0to1(
            param->getValueForText(text));
    };
    // "Dimensions 2.00" parses back to geo 1/9 on the default object, matching the 0.111 default
    // in the table test.
    EXPECT_NEAR(typed(ParamIndex::geo, "Dimensions 2.00"), 1.0f / 9.0f, 1e-6);
    EXPECT_NEAR(typed(ParamIndex::pan, "L 50"), 0.25f, 1e-6);
    EXPECT_NEAR(typed(ParamIndex::pan, "R 100"), 1.0f, 1e-6);
    EXPECT_EQ(typed(ParamIndex::micClose, "off"), 0.0f);
    // Text that does not parse yields the spec's default value.
    EXPECT_EQ(typed(ParamIndex::micClose, "garbage"), specs[ParamIndex::micClose].defaultValue);
    // The tolerance is looser because "2.50 s" keeps only two decimals.
    EXPECT_NEAR(typed(ParamIndex::hall, "2.50 s"), 0.575f, 1e-3);
}
