/*
 * Builds the JSON-ready objects the bridge sends to the page, chosen by "t": the parameter state,
 * the user presets, the learn map, and a tick of meters, notes and visual data. Numbers are
 * trimmed before they go in, parameters to six decimals or a whole number and floats to their
 * shortest decimal form. This keeps the text short while each number still reads back as the same
 * value. ticksAgreeApartFromLoad lets the bridge skip a tick that differs from the last one only
 * in engine load.
 */
#include "PageMessages.h"

#include "QorProcessor.h"

#include <charconv>
#include <cmath>

namespace qor
{
namespace
{

// The value formatted with exactly six decimals and read back, independent of
// the C locale.
double roundToSixDecimals(double value)
{
    char text[64];
    // Example: 0.1234567 becomes "0.123457" and reads back as 0.123457. If the text does not fit,
    // the value is returned unrounded.
    const auto written = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return value;
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

// A float of the processor's for the page: the double that the float's
// shortest decimal text reads as (0 when not finite). It stands for the same
// float, and the page's JSON then carries at most nine digits of it, not the
// seventeen of the float's binary value.
double pageFloat(float value)
{
    // JSON has no NaN or infinity, so those values become 0.
    if (!std::isfinite(value))
        return 0.0;
    char text[32];
    // Example: 0.1f is 0.100000001490116... as a double, while its shortest text "0.1" reads as
    // the double 0.1.
    const auto written = std::to_chars(text, text + sizeof(text), value);
    double result = value;
    if (written.ec == std::errc())
        std::from_chars(text, written.ptr, result);
    return result;
}

} // namespace

juce::var pageParameterValue(const ParameterSpec& spec, float value)
{
    // Parameter ranges are small; the bound keeps the integer conversion defined.
    const double v =
        std::isfinite(value) && std::abs(value) < 1.0e9f ? (double)value : (double)spec.defaultValue;
    if (spec.type == ParameterType::Float)
        return roundToSixDecimals(v);
    // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return (int)std::lround(v);
}

juce::DynamicObject::Ptr makeStateMessage(const QorProcessor& processor)
{
    juce::DynamicObject::Ptr message(new juce::DynamicObject());
    message->setProperty("t", "state");

    juce::DynamicObject::Ptr values(new juce::DynamicObject());
    const auto& specs = getParameterSpecs();
    // Index i addresses both the specs and rawParameterValues, so the two lists must stay in the
    // same order.
    for (size_t i = 0; i < specs.size(); ++i)
        values->setProperty(specs[i].id,
                            pageParameterValue(specs[i], processor.rawParameterValues[i]->load()));
    message->setProperty("p", juce::var(values.get()));
    message->setProperty("name", processor.getPresetName());
    return message;
}

juce::Array<juce::var> fileProblems(const juce::String& fileName, const UserFile::Notice& notice)
{
    juce::Array<juce::var> problems;
    const auto add = [&](const char* kind, const juce::String& why, const juce::File& path)
    {
        juce::DynamicObject::Ptr problem(new juce::DynamicObject());
        problem->setProperty("file", fileName);
        problem->setProperty("problem", kind);
        if (why.isNotEmpty())
            problem->setProperty("why", why);
        if (path != juce::File())
            problem->setProperty("path", path.getFullPathName());
        problems.add(juce::var(problem.get()));
    };
    // There are at most three entries, in this order, and an empty array when the notice reports
    // nothing. "why" and "path" are left out when empty.
    if (notice.unreadable != juce::File())
        add("unreadable", notice.why, notice.unreadable);
    if (notice.keptAs != juce::File())
        add("kept", {}, notice.keptAs);
    if (notice.lastError != FileWriteError::none)
        add("notSaved", fileWriteErrorName(notice.lastError), {});
    return problems;
}

juce::DynamicObject::Ptr makeUserMessage(const QorProcessor& processor)
{
    juce::DynamicObject::Ptr message(new juce::DynamicObject());
    message->setProperty("t", "user");
    message->setProperty("list", juce::var(processor.getUserPresets()));
    // maxBytes tells the page the size limit for the stored list.
    message->setProperty("maxBytes", maxUserListBytes);
    message->setProperty("problems", fileProblems("UserPresets.json", processor.getUserPresetsNotice()));
    return message;
}

juce::DynamicObject::Ptr makeLearnMessage(const QorProcessor& processor)
{
    juce::DynamicObject::Ptr message(new juce::DynamicObject());
    message->setProperty("t", "learn");
    message->setProperty("map", processor.midiLearnToVar());

    const int target = processor.learnTarget.load();
    const auto& specs = getParameterSpecs();
    // A target outside the specs, such as a negative one, sends an empty id.
    message->setProperty("learning", target >= 0 && target < (int)specs.size()
                                         ? juce::String(specs[(size_t)target].id)
                                         : juce::String());
    message->setProperty("problems", fileProblems("MidiLearn.json", processor.getMidiLearnNotice()));
    return message;
}

namespace
{
// Where the tick's snapshot carries the engine load.
constexpr int loadIndex = 4;
} // namespace

juce::DynamicObject::Ptr makeTickMessage(QorProcessor& processor)
{
    juce::DynamicObject::Ptr message(new juce::DynamicObject());
    message->setProperty("t", "tick");
    message->setProperty("level", pageFloat(exchangeWithZero(processor.peakLevel)));
    const double rate = processor.getSampleRate();
    // A rate of zero or less is sent as 48000, so the page never receives a zero rate.
    message->setProperty("rate", rate > 0.0 ? rate : 48000.0);
    message->setProperty("mod", pageFloat(processor.modWheel.load()));
    message->setProperty("bend", pageFloat(processor.bendSemitones.load()));
    message->setProperty("note", processor.lastNoteNumber.load());

    juce::Array<juce::var> held;
    // Bit b of word w stands for note w*32+b; for example, bit 28 of word 1 is note 60.
    for (size_t word = 0; word < processor.heldNoteBits.size(); ++word)
    {
        const uint32_t bits = processor.heldNoteBits[word].load();
        for (int bit = 0; bit < 32; ++bit)
            if ((bits >> bit) & 1u)
                held.add((int)word * 32 + bit);
    }
    message->setProperty("held", held);

    const auto& snapshot = processor.vizSnapshot.read();
    juce::Array<juce::var> viz;
    viz.ensureStorageAllocated((int)snapshot.size());
    for (size_t i = 0; i < snapshot.size(); ++i)
        viz.add(pageFloat(i == loadIndex ? processor.engineLoad.load() : snapshot[i]));
    message->setProperty("viz", viz);
    return message;
}

bool ticksAgreeApartFromLoad(const juce::var& a, const juce::var& b)
{
    auto* first = a.getDynamicObject();
    auto* second = b.getDynamicObject();
    // A void var, such as the cleared lastTick, holds no object, so any comparison with it fails
    // and the tick is sent.
    if (first == nullptr || second == nullptr)
        return false;
    const auto& x = first->getProperties();
    const auto& y = second->getProperties();
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < x.size(); ++i)
    {
        // Properties are compared pairwise by position, so two ticks agree only when they were
        // built with the same fields in the same order, as makeTickMessage builds them.
        if (x.getName(i) != y.getName(i))
            return false;
        if (x.getName(i).toString() != "viz")
        {
            if (x.getValueAt(i) != y.getValueAt(i))
                return false;
            continue;
        }
        const auto* vx = x.getValueAt(i).getArray();
        const auto* vy = y.getValueAt(i).getArray();
        if (vx == nullptr || vy == nullptr || vx->size() != vy->size())
            return false;
        // Example: two ticks that differ only in viz[4] agree, while one that differs in level or
        // in any other viz slot does not.
        for (int k = 0; k < vx->size(); ++k)
            if (k != loadIndex && vx->getReference(k) != vy->getReference(k))
                return false;
    }
    return true;
}

} // namespace qor
