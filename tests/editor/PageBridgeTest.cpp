/*
 * Tests the PageBridge that relays between the processor and a web page. The tests cover the
 * handshake on "ready" and which changes are echoed back. They cover how parameter values and tick
 * fields are encoded, when ticks are sent or held back, and how incoming messages are dispatched.
 * PageBridgeFixture supplies the harness: send() passes parsed JSON to onMessage, and step() calls
 * timerCallback on a clock advanced by quietTickMs. takeTypes() returns and clears the "t" of
 * every collected message.
 */
#include "PageBridgeFixture.h"
#include "UserFileParsing.h"

#include "JsonText.h"
#include "PageMessages.h"

#include <cmath>
#include <limits>

using namespace qor;

using Types = std::vector<juce::String>;

using Handshake = PageBridgeFixture;

TEST_F(Handshake, EachReadyIsAnsweredWithUserLearnAndState)
{
    // A user preset and a learn target exist before the bridge is made, so each answer has content
    // to check.
    processor->saveUserPresets({{message({{"name", "Mine"}})}, {}});
    processor->learnTarget = findParameterIndex("decay");

    struct Case
    {
        int readies;
        Types expected;
    };
    for (const auto& c :
         {Case{1, {"user", "learn", "state"}}, Case{2, {"user", "learn", "state", "user", "learn", "state"}}})
    {
        // A fresh bridge per case, so the page starts not ready. Each "ready" repeats the full
        // user, learn, state answer.
        bridge = makeBridge();
        sent.clear();
        for (int i = 0; i < c.readies; ++i)
            send(R"({"t": "ready"})");

        EXPECT_TRUE(bridge->isPageReady());
        // A copy is kept because takeTypes clears `sent`. Indexes 0 to 2 are the first answer.
        const auto messages = sent;
        EXPECT_EQ(takeTypes(), c.expected);
        EXPECT_EQ(messages[0]["list"][0]["name"].toString(), "Mine");
        EXPECT_EQ(messages[1]["learning"].toString(), "decay");
        EXPECT_EQ(messages[2]["p"].getDynamicObject()->getProperties().size(), NUM_PARAMETERS);
    }
}

TEST_F(Handshake, NothingIsSentBeforeReady)
{
    // Messages other than "ready" are handled, the counters move, but neither
    // they nor the timer send anything until the page says "ready".
    send(R"({"t": "set", "k": "decay", "v": 0.25})");
    // With clear 0 this learns "hard"; the changes before ready are applied but produce no extra
    // "state" or "learn" after the handshake.
    send(R"({"t": "learn", "id": "hard", "clear": 0})");
    send(R"({"t": "presetName", "name": "X"})");
    hostSets("tune", 0.3f);
    for (int i = 0; i < 3; ++i)
        step();

    // The page's set reached the processor even though the page was not ready.
    EXPECT_FLOAT_EQ(value("decay"), 0.25f);
    EXPECT_TRUE(sent.empty());

    send(R"({"t": "ready"})");
    step();
    EXPECT_EQ(takeTypes(), (Types{"user", "learn", "state", "tick"}));
}

TEST_F(Handshake, AHiddenPageGetsItsStateButNoTicks)
{
    send(R"({"t": "ready"})");
    takeTypes();
    struct Case
    {
        const char* name;
        std::function<void()> action;
        bool shown;
        Types expected;
    };
    // Run in order on one bridge. While hidden, no tick is sent, but a host change still sends
    // "state" and a bumped learnVersion still sends "learn". Ticks resume once the page is shown.
    const Case cases[] = {
        {"hidden", [] {}, false, {}},
        {"hidden, a host change", [&] { hostSets("decay", 0.15f); }, false, {"state"}},
        {"hidden, a learned controller", [&] { ++processor->learnVersion; }, false, {"learn"}},
        {"shown again", [] {}, true, {"tick"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.action();
        step(c.shown);
        EXPECT_EQ(takeTypes(), c.expected);
    }
}

using EchoRules = PageBridgeFixture;

TEST_F(EchoRules, PageChangesAreNotEchoedWhileOtherChangesAre)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
        Types expected; // at the next timer step
    };
    // The cases share one bridge and run in order, each followed by one step. A page's own set,
    // name or unknown id produces only the tick; host and learn changes add "state" or "learn".
    const Case cases[] = {
        {"page set", [&] { send(R"({"t": "set", "k": "decay", "v": 0.325})"); }, {"tick"}},
        {"page set to the present value",
         [&] { send(R"({"t": "set", "k": "decay", "v": 0.325})"); },
         {"tick"}},
        {"page set of an unknown id", [&] { send(R"({"t": "set", "k": "nope", "v": 1})"); }, {"tick"}},
        {"page preset name", [&] { send(R"({"t": "presetName", "name": "Bell"})"); }, {"tick"}},
        {"host change", [&] { hostSets("decay", 0.15f); }, {"state", "tick"}},
        {"host change, then a page set",
         [&]
         {
             hostSets("tune", 0.2f);
             // A host change and a page set in the same step still produce "state": the page's set
             // does not hide the host's change.
             send(R"({"t": "set", "k": "decay", "v": 0.4})");
         },
         {"state", "tick"}},
        {"host change, then a page preset name",
         [&]
         {
             hostSets("tune", 0.6f);
             send(R"({"t": "presetName", "name": "Gong"})");
         },
         {"state", "tick"}},
        {"page learn", [&] { send(R"({"t": "learn", "id": "hard", "clear": 0})"); }, {"learn", "tick"}},
        {"host change and a learned controller",
         [&]
         {
             // Both counters moved in one step: "state" comes before "learn".
             processor->learnTarget = -1;
             ++processor->learnVersion;
             hostSets("decay", 0.2f);
         },
         {"state", "learn", "tick"}},
    };

    handshake();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.action();
        step();
        EXPECT_EQ(takeTypes(), c.expected);
    }
    // 0.2 is the host's value from the last case, overriding the page's earlier 0.4.
    EXPECT_FLOAT_EQ(value("decay"), 0.2f);
}

TEST_F(EchoRules, ChangeLandingDuringAPageSetIsStillSent)
{
    // Another change counted while the page's own "set" is handled (here by
    // a listener of the same parameter) must not be absorbed.
    struct OtherChange : juce::AudioProcessorValueTreeState::Listener
    {
        explicit OtherChange(QorProcessor& p) : processor(p) {}
        // Bumps the counter while the bridge is still handling the page's set, so the bridge must
        // not count this change as its own.
        void parameterChanged(const juce::String&, float) override { ++processor.stateVersion; }
        QorProcessor& processor;
    } other(*processor);

    handshake();
    processor->valueTreeState.addParameterListener("decay", &other);
    send(R"({"t": "set", "k": "decay", "v": 0.55})");
    processor->valueTreeState.removeParameterListener("decay", &other);

    step();
    EXPECT_EQ(takeTypes(), (Types{"state", "tick"}));
}

TEST(PageMessageFormat, ParameterValuesAsThePageReceivesThem)
{
    const auto& specs = getParameterSpecs();
    const auto& floatSpec = specs[(size_t)findParameterIndex("decay")];
    const auto& choiceSpec = specs[(size_t)findParameterIndex("shape")];
    const auto& intSpec = specs[(size_t)findParameterIndex("bendRange")];
    ASSERT_EQ(floatSpec.type, ParameterType::Float);
    ASSERT_EQ(choiceSpec.type, ParameterType::Choice);
    ASSERT_EQ(intSpec.type, ParameterType::Int);

    struct Case
    {
        const ParameterSpec& spec;
        float value;
        juce::var expected;
    };
    // Floats are doubles rounded to six decimals: 0.7071067 gives 0.707107 and 1e-7 gives 0.
    // Choice and int values arrive as ints, with 2.5 giving 3 and -2.5 giving -3. NaN or infinity
    // falls back to the spec's default. Both the type and the value are checked.
    const Case cases[] = {
        {floatSpec, 0.7071067f, 0.707107},
        {floatSpec, 1.0e-7f, 0.0},
        {floatSpec, -0.7071067f, -0.707107},
        {floatSpec, 12.5f, 12.5},
        {floatSpec, std::numeric_limits<float>::quiet_NaN(), (double)floatSpec.defaultValue},
        {choiceSpec, 2.0f, 2},
        {choiceSpec, 2.4999f, 2},
        {intSpec, 2.5f, 3},
        {intSpec, -2.5f, -3},
        {intSpec, std::numeric_limits<float>::infinity(), (int)intSpec.defaultValue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.spec.id) + " " + juce::String(c.value, 9));
        const auto v = pageParameterValue(c.spec, c.value);
        EXPECT_EQ(v.isInt(), c.expected.isInt());
        EXPECT_EQ(v.isDouble(), c.expected.isDouble());
        EXPECT_EQ((double)v, (double)c.expected);
    }
}

using Senders = PageBridgeFixture;

TEST_F(Senders, StateCarriesEveryParameterInTableOrderAndTheName)
{
    processor->setParameterById("decay", 0.7071067);
    processor->setParameterById("shape", 2.0);
    processor->setPresetName("Glass");

    // A round trip through JSON text checks the message as the page parses it. Properties follow
    // the parameter table order, and a choice prints as "2", not "2.0".
    const juce::var state(makeStateMessage(*processor).get());
    // The page receives it as JSON text.
    const auto text = juce::JSON::toString(state, true);
    const auto parsed = juce::JSON::parse(text);

    EXPECT_EQ(parsed["t"].toString(), "state");
    EXPECT_EQ(parsed["name"].toString(), "Glass");
    const auto& properties = parsed["p"].getDynamicObject()->getProperties();
    const auto& specs = getParameterSpecs();
    ASSERT_EQ(properties.size(), (int)specs.size());
    for (int i = 0; i < properties.size(); ++i)
        EXPECT_EQ(properties.getName(i).toString(), specs[(size_t)i].id);
    EXPECT_EQ((double)parsed["p"]["decay"], 0.707107);
    EXPECT_TRUE(parsed["p"]["shape"].isInt());
    EXPECT_EQ((int)parsed["p"]["shape"], 2);
    EXPECT_TRUE(text.contains("\"shape\": 2,"));
}

TEST_F(Senders, TickDefaultsAndItsFields)
{
    handshake();
    processor->peakLevel = 0.5f;
    processor->engineLoad = 0.25f;
    step();
    // Held notes are 32-bit words: note = word * 32 + bit. Word 1 bit 1 is 33, and word 3 bit 31
    // is 127.
    processor->heldNoteBits[0] = 1u;       // note 0
    processor->heldNoteBits[1] = 1u << 1;  // note 33
    processor->heldNoteBits[3] = 1u << 31; // note 127
    // The rate reads 48000 at the first step and follows this call, 44100, at the second.
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    processor->lastNoteNumber = 57;
    step();

    ASSERT_EQ(sent.size(), 2u);
    const auto first = sent[0];
    const auto second = sent[1];

    // The tick's field order is fixed at these eight names.
    const auto& names = first.getDynamicObject()->getProperties();
    const char* order[] = {"t", "level", "rate", "mod", "bend", "note", "held", "viz"};
    ASSERT_EQ(names.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(names.getName(i).toString(), order[i]);

    EXPECT_EQ((double)first["level"], 0.5);
    EXPECT_EQ((double)first["rate"], 48000.0);
    EXPECT_EQ((int)first["note"], -1);
    EXPECT_TRUE(first["note"].isInt());
    EXPECT_EQ(first["held"].size(), 0);
    EXPECT_TRUE(first["held"].isArray());
    ASSERT_EQ(first["viz"].size(), VIZ_SIZE);
    // viz[4] carries the engine load set before the first step.
    EXPECT_EQ((double)first["viz"][4], 0.25);

    // The level was read and cleared; the later fields follow the processor.
    EXPECT_EQ(processor->peakLevel.load(), 0.0f);
    EXPECT_EQ((double)second["level"], 0.0);
    EXPECT_EQ((double)second["rate"], 44100.0);
    EXPECT_EQ((int)second["note"], 57);
    ASSERT_EQ(second["held"].size(), 3);
    EXPECT_EQ((int)second["held"][0], 0);
    EXPECT_EQ((int)second["held"][1], 33);
    EXPECT_EQ((int)second["held"][2], 127);
}

TEST_F(Senders, ATickThatTellsNothingNewWaitsAQuietInterval)
{
    // Steps 33 ms apart, as the editor's timer makes them.
    handshake();
    // Run in order with `at` as the clock in ms. An unchanged tick, or one where only the load
    // changed, is held back until quietTickMs after the last one sent. A changed level (including
    // back to 0), held note, last note, wheel or bend sends at once. A hidden page gets nothing,
    // and showing it again sends. A clock below the last sent value, as after a wrap, sends.
    const juce::uint32 quiet = PageBridge::quietTickMs;
    struct Case
    {
        const char* name;
        std::function<void()> change;
        juce::uint32 at;
        bool shown;
        bool sends;
    };
    const Case cases[] = {
        {"the first", [] {}, 1000, true, true},
        {"the same", [] {}, 1033, true, false},
        {"only the load", [&] { processor->engineLoad = 0.5f; }, 1066, true, false},
        {"the same, a quiet interval after the last sent", [] {}, 1000 + quiet, true, true},
        {"a level", [&] { processor->peakLevel = 0.3f; }, 1033 + quiet, true, true},
        {"the level back to 0", [] {}, 1066 + quiet, true, true},
        {"a held note", [&] { processor->heldNoteBits[1] = 1u; }, 1099 + quiet, true, true},
        {"the last note", [&] { processor->lastNoteNumber = 40; }, 1132 + quiet, true, true},
        {"the modulation wheel", [&] { processor->modWheel = 0.5f; }, 1165 + quiet, true, true},
        {"the bend", [&] { processor->bendSemitones = -2.0f; }, 1198 + quiet, true, true},
        {"hidden", [] {}, 1231 + quiet, false, false},
        {"shown again, the same", [] {}, 1264 + quiet, true, true},
        {"a counter below the last one sent (wrapped)", [] {}, 10, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change();
        bridge->timerCallback(c.shown, c.at);
        EXPECT_EQ(takeTypes(), c.sends ? Types{"tick"} : Types{});
    }

    // The tick after a quiet interval carries the load of its own step.
    processor->engineLoad = 0.125f;
    // A quiet interval after the wrapped tick at 10, so this one sends and carries this step's
    // load, 0.125.
    bridge->timerCallback(true, 10 + quiet);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ((double)sent[0]["viz"][4], 0.125);
}

TEST_F(Senders, TickNumbersAreTheirFloatsInTheFewestDigits)
{
    handshake();
    processor->peakLevel = 0.1f;
    processor->engineLoad = 1.0f / 3.0f;
    processor->bendSemitones = std::numeric_limits<float>::quiet_NaN();
    step();
    ASSERT_EQ(sent.size(), 1u);
    // Each float prints in the fewest digits that read back as the same float: 0.1f as 0.1 and
    // 1/3f as 0.33333334. A NaN bend prints as 0.
    const auto text = toJsonText(sent[0], true);

    // The same floats, each in the digits that read back as it.
    EXPECT_TRUE(text.contains(R"("level":0.1,)")) << text.substring(0, 120);
    EXPECT_TRUE(text.contains(R"("bend":0,)")) << text.substring(0, 120);
    EXPECT_TRUE(text.contains(R"(,0.33333334,)")) << text.substring(0, 120);
    EXPECT_EQ((float)(double)sent[0]["viz"][4], 1.0f / 3.0f);
    // A silent tick, a thousand zeros, stays under the 4 KB that the browser
    // passes inline from the helper to the page.
    EXPECT_LT(text.getNumBytesAsUTF8(), 4096u - 512u);
}

TEST(PageMessageFormat, ExchangeWithZeroReturnsTheOldValue)
{
    std::atomic<float> level{0.75f};
    // The old value is returned and the atomic is left at 0.
    EXPECT_EQ(exchangeWithZero(level), 0.75f);
    EXPECT_EQ(level.load(), 0.0f);
}

using Dispatch = PageBridgeFixture;

TEST_F(Dispatch, UnknownOrMiscasedTypesAreIgnored)
{
    // Types match exactly and case-sensitively. A numeric "t", a missing "t", an array, a bare
    // string, a void var and unknown types all change nothing: the page stays not ready, nothing
    // is sent, and neither decay nor stateVersion moves.
    const juce::var messages[] = {
        juce::JSON::parse(R"({"t": "Ready"})"),
        juce::JSON::parse(R"({"t": "READY"})"),
        juce::JSON::parse(R"({"t": " ready"})"),
        juce::JSON::parse(R"({"t": "SET", "k": "decay", "v": 0.9})"),
        juce::JSON::parse(R"({"t": "Copy", "text": "x"})"),
        juce::JSON::parse(R"({"t": 5})"),
        juce::JSON::parse(R"({"type": "ready"})"),
        juce::JSON::parse(R"(["ready"])"),
        juce::var("ready"),
        juce::var(),
        juce::JSON::parse(R"({"t": "p", "k": "decay", "v": 0.9})"),
        juce::JSON::parse(R"({"t": "tab"})"),
    };
    const float decay = value("decay");
    const int version = processor->stateVersion.load();
    for (const auto& m : messages)
        bridge->onMessage(m);
    step();

    EXPECT_FALSE(bridge->isPageReady());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(value("decay"), decay);
    EXPECT_EQ(processor->stateVersion.load(), version);
    EXPECT_TRUE(clipboard.texts.isEmpty());
}

TEST_F(Dispatch, LearnReadsItsClearFlagSafely)
{
    const int decay = findParameterIndex("decay");
    struct Case
    {
        juce::var clear;
        int expectedTarget; // after the message; -1 when it cleared
        bool expectMapped;
    };
    // Controller 7 is mapped to decay before each case. In this table 1, 1e300 and the string "1"
    // clear the target and that mapping. 0, 0.5, NaN, negative infinity and a missing flag learn
    // decay and keep the mapping.
    const Case cases[] = {
        {0, decay, true},          {1, -1, false},           {0.5, decay, true}, {1.0e300, -1, false},
        {notANumber, decay, true}, {-infinity, decay, true}, {"1", -1, false},   {juce::var(), decay, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clear.toString());
        processor->ccMap[7] = decay;
        bridge->onMessage(message({{"t", "learn"}, {"id", "decay"}, {"clear", c.clear}}));
        EXPECT_EQ(processor->learnTarget.load(), c.expectedTarget);
        EXPECT_EQ(processor->ccMap[7].load() == decay, c.expectMapped);
    }
}

TEST_F(Dispatch, CopyPutsTextUpToTheCapOnTheClipboard)
{
    // Exactly maxCopyBytes is accepted, one more byte is refused, and an empty text is copied. No
    // message goes back to the page.
    const juce::String big = juce::String::repeatedString("a", (int)PageBridge::maxCopyBytes);
    send(R"({"t": "copy", "text": "report\nline"})");
    send(R"({"t": "copy", "text": ""})");
    bridge->onMessage(message({{"t", "copy"}, {"text", big}}));
    bridge->onMessage(message({{"t", "copy"}, {"text", big + "a"}}));

    ASSERT_EQ(clipboard.texts.size(), 3);
    EXPECT_EQ(clipboard.texts[0], "report\nline");
    EXPECT_EQ(clipboard.texts[1], "");
    EXPECT_EQ(clipboard.texts[2].length(), big.length());
    EXPECT_TRUE(sent.empty());
}
