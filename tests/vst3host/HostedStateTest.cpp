// Damaged project states through the hosted plug-in: the processor's hostile
// states inside a module state, and module states whose wrapper trailer lies
// about its size or whose private data lies about its counts. Each is refused
// or restored, the host lives on, and the next good state restores every
// parameter.

#include "HostedPlugin.h"

#include "../HostileStates.h"
#include "ParameterTable.h"

using namespace qor;
using namespace qor::host;

using HostedState = HostedPlugin;

namespace
{
// Sets every parameter a fraction of the way through its range.
void setAll(juce::AudioPluginInstance& plugin, float fraction)
{
    const auto& specs = getParameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
        plugin.getParameters()[(int)i]->setValueNotifyingHost(fraction);
}

juce::MemoryBlock join(const juce::MemoryBlock& a, const void* b, size_t size)
{
    juce::MemoryBlock joined(a);
    joined.append(b, size);
    return joined;
}

void expectSameParameters(const juce::XmlElement& state, const juce::XmlElement& expected, const char* where)
{
    for (const auto& s : getParameterSpecs())
        EXPECT_EQ(stateValue(state, s.id), stateValue(expected, s.id)) << where << ": " << s.id;
}
} // namespace

TEST_F(HostedState, DamagedStatesNeverTakeTheHostDown)
{
    auto source = createInstance();
    ASSERT_NE(source, nullptr);
    setAll(*source, 0.37f);
    const auto good = componentState(*source);
    const auto goodState = processorState(*source);
    setAll(*source, 0.81f);
    const auto other = componentState(*source);
    const auto otherState = processorState(*source);
    ASSERT_NE(goodState, nullptr);
    ASSERT_NE(otherState, nullptr);

    // The trailer as the wrapper writes it, behind the processor's own state.
    const size_t trailerAt = componentTrailerStart(other);
    const juce::MemoryBlock otherBlob(other.getData(), trailerAt);
    const juce::MemoryBlock trailer(static_cast<const char*>(other.getData()) + trailerAt,
                                    other.getSize() - trailerAt);
    const size_t privateSizeAt = other.getSize() - 15 - 8;

    struct Case
    {
        std::string name;
        juce::MemoryBlock component;
        bool restores; // the state of `other` is restored; otherwise nothing changes
    };
    std::vector<Case> cases;
    for (auto& hostile : hostileStates())
        cases.push_back({hostile.name, join(hostile.blob, trailer.getData(), trailer.getSize()), false});
    for (const juce::uint64 lie :
         {0x7fffffffull, 0xffffffffull, 0xffffffff00001000ull, (juce::uint64)(privateSizeAt - 8 + 1)})
    {
        auto lying = other;
        const auto word = juce::ByteOrder::swapIfBigEndian(lie);
        std::memcpy(static_cast<char*>(lying.getData()) + privateSizeAt, &word, 8);
        cases.push_back({"a trailer claiming " + std::to_string(lie) + " bytes", lying, true});
    }
    cases.push_back({"a state ending inside a multi-byte character", join(otherBlob, "\xe2", 1), true});
    cases.push_back({"a state ending in part of the identifier", join(otherBlob, "PrivateData", 11), true});
    cases.push_back({"no trailer", otherBlob, true});
    // Private data whose counts lie (2^31 - 1): JUCE's reader would loop or reserve for them.
    const auto withPrivateData = [&](const std::string& tree)
    {
        juce::MemoryOutputStream out;
        out.writeInt64(0);
        out.write(tree.data(), tree.size());
        out.writeInt64((juce::int64)tree.size());
        out << "JUCEPrivateData";
        return join(otherBlob, out.getData(), out.getDataSize());
    };
    const std::string type("JUCEPrivateData\0", 16), most("\x04\xff\xff\xff\x7f", 5);
    cases.push_back({"private data claiming 2^31 - 1 properties", withPrivateData(type + most), true});
    cases.push_back({"private data claiming 2^31 - 1 children", withPrivateData(type + '\0' + most), true});
    cases.push_back({"private data with an array claiming 2^31 - 1 values",
                     withPrivateData(type + "\x01\x01" + "Bypass" + '\0' + "\x01\x06\x07" + most + '\0'),
                     true});

    auto plugin = createInstance();
    ASSERT_NE(plugin, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto goodHost = hostStateOf(good);
        plugin->setStateInformation(goodHost.getData(), (int)goodHost.getSize());
        const auto damaged = hostStateOf(c.component);
        plugin->setStateInformation(damaged.getData(), (int)damaged.getSize());

        const auto after = processorState(*plugin);
        ASSERT_NE(after, nullptr);
        expectSameParameters(*after, c.restores ? *otherState : *goodState, "after the damaged state");

        setAll(*plugin, 0.0f);
        plugin->setStateInformation(goodHost.getData(), (int)goodHost.getSize());
        const auto restored = processorState(*plugin);
        ASSERT_NE(restored, nullptr);
        expectSameParameters(*restored, *goodState, "after the next good state");
    }
}
