/*
 * Defines the fixed table of 34 parameters and converts each float parameter's real value to
 * display text and back. The table is built once, on first use, from the shape, material and body
 * catalogues and the exciter and voice-mode names. formatParameterValue picks a formula by the
 * row's id; the geometry and decay formulas also depend on the current object or material.
 * parseParameterText takes the first number in typed text, inverts the same formula, then falls
 * back to the default and clamps to the row's range. ValueToText and TextToValue read the current
 * shape and material from the processor's raw values before calling these.
 */
#include "ParameterTable.h"

#include "BodySpecs.h"
#include "ObjectCatalogue.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <string>

namespace qor
{

const char* const exciterNames[Exciter::count] = {"Mallet", "Pluck", "Bow"};
const char* const voiceModeNames[VoiceMode::count] = {"Polyphonic", "Mono (retrigger)", "Legato"};

// Names in catalogue order, so a choice index is also the catalogue row index.
juce::StringArray makeShapeChoices()
{
    juce::StringArray names;
    for (const auto& s : SHAPES)
        names.add(s.name);
    return names;
}

juce::StringArray makeMaterialChoices()
{
    juce::StringArray names;
    for (const auto& m : MATERIALS)
        names.add(m.name);
    return names;
}

juce::StringArray makeBodyChoices()
{
    juce::StringArray names;
    for (const auto& b : BODIES)
        names.add(b.name);
    return names;
}

static std::vector<ParameterSpec> makeSpecs()
{
    using T = ParameterType;
    const juce::StringArray none;
    const juce::StringArray exciters(exciterNames, Exciter::count);
    const juce::StringArray modes(voiceModeNames, VoiceMode::count);
    // Row order must follow ParamIndex, because the rest of the code indexes the table by those
    // enum values.
    return {
        {"shape", "Object", T::Choice, 0, 7, 0, makeShapeChoices(), false},
        {"geo", "Geometry", T::Float, 0, 1, 0.111f, none, false},
        {"pos", "Strike point", T::Float, 0, 1, 0.3f, none, false},
        {"imperf", "Imperfection", T::Float, 0, 1, 0.15f, none, false},
        {"tune", "Tune to note", T::Bool, 0, 1, 1, none, false},
        {"material", "Material", T::Choice, 0, 12, 2, makeMaterialChoices(), false},
        {"decay", "Decay", T::Float, 0, 1, 0.5f, none, false},
        {"exciter", "Exciter", T::Choice, 0, 2, 0, exciters, false},
        {"hard", "Hardness", T::Float, 0, 1, 0.6f, none, false},
        {"inc", "Incidentals: All", T::Float, 0, 1, 1, none, false},
        {"iContact", "Incidentals: Contact", T::Float, 0, 1, 0, none, false},
        {"iBuzz", "Incidentals: Buzz", T::Float, 0, 1, 0, none, false},
        {"iMount", "Incidentals: Mount", T::Float, 0, 1, 0, none, false},
        {"iGlide", "Incidentals: Glide", T::Float, 0, 1, 0, none, false},
        {"iCouple", "Incidentals: Coupling", T::Float, 0, 1, 0, none, false},
        {"iSymp", "Incidentals: Sympathy", T::Float, 0, 1, 0, none, false},
        {"iSlice", "Incidentals: Rift", T::Float, 0, 1, 0, none, false},
        {"micClose", "Mic: Close", T::Float, 0, 1, 0.707f, none, false},
        {"mic2m", "Mic: 2 Meter", T::Float, 0, 1, 0.3f, none, false},
        {"micAud", "Mic: Audience", T::Float, 0, 1, 0.4f, none, false},
        {"micAmb", "Mic: Ambience", T::Float, 0, 1, 0.15f, none, false},
        {"hall", "Hall decay", T::Float, 0, 1, 0.575f, none, false},
        {"dark", "Hall darkness", T::Float, 0, 1, 0.5f, none, false},
        {"mono", "Voices", T::Choice, 0, 2, 0, modes, false},
        {"glide", "Glide", T::Float, 0, 1, 0, none, false},
        {"ring", "Ring out", T::Bool, 0, 1, 0, none, false},
        {"vary", "Variation", T::Float, 0, 1, 0.15f, none, false},
        {"body", "Body", T::Choice, 0, 6, 0, makeBodyChoices(), false},
        {"bodyMix", "Body mix", T::Float, 0, 1, 0.3f, none, false},
        {"vol", "Volume", T::Float, 0, 1, 0.7f, none, true},
        {"width", "Width", T::Float, 0, 1, 0.5f, none, true},
        {"pan", "Pan", T::Float, 0, 1, 0.5f, none, true},
        {"velCurve", "Velocity curve", T::Float, 0, 1, 0.5f, none, true},
        {"bendRange", "Bend range", T::Int, 1, 24, 2, none, true},
    };
}

const std::vector<ParameterSpec>& getParameterSpecs()
{
    // A function-local static: the first call builds it, and every later call shares the same
    // constant table.
    static const std::vector<ParameterSpec> specs = makeSpecs();
    return specs;
}

int findParameterIndex(const juce::String& id)
{
    const auto& specs = getParameterSpecs();
    // Exact, case-sensitive match by linear scan.
    for (int i = 0; i < (int) specs.size(); ++i)
        if (id == specs[(size_t) i].id)
            return i;
    return -1;
}

namespace
{
// Fixed-point text with exactly `decimals` digits, correctly rounded; keeps
// "-0.0". Hosts may set a C locale with a decimal comma; std::to_chars never
// looks at it.
juce::String fixed(double x, int decimals)
{
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    // An empty string comes back only when the text does not fit in the buffer.
    return end.ec == std::errc() ? juce::String(buf, (size_t)(end.ptr - buf)) : juce::String();
}

// The number at the start of the text, read as in the "C" locale whatever the
// C library's locale (a leading '+' allowed); 0 when there is none.
double leadingNumber(const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    // from_chars rejects a leading '+', so it is skipped; any trailing text, such as a unit, is
    // ignored.
    if (p != end && *p == '+')
        ++p;
    double x = 0.0;
    return std::from_chars(p, end, x).ec == std::errc() ? x : 0.0;
}

// Nearest integer, an exact half going to the even neighbour.
juce::String integer(double x)
{
    // nearbyint follows the current rounding mode; in the default mode 0.5 becomes 0 and 1.5
    // becomes 2.
    return juce::String((long long) std::nearbyint(x));
}

// The object row whose geometry scale applies: an index outside the table
// (no value of the "shape" parameter) reads as the fractal string.
const ShapeRow& geometryRow(int shape)
{
    return SHAPES[shape >= 0 && shape < NUM_SHAPES ? shape : Shape::cantor];
}

// The material row of a truncated "material" value, clamped to the table.
const MaterialRow& materialRow(int material)
{
    return MATERIALS[juce::jlimit(0, NUM_MATERIALS - 1, material)];
}
} // namespace

juce::String formatParameterValue(int index, float value, int shape, int material)
{
    const auto& specs = getParameterSpecs();
    if (index < 0 || index >= (int) specs.size())
        return {};
    const juce::String id = specs[(size_t) index].id;
    const double v = value;

    if (id == "geo")
    {
        // The knob's quantity with its label; the Koch drum's iterations are whole.
        const ShapeRow& row = geometryRow(shape);
        // A negative shape keeps the fractal string's scale but labels the value "Dimensions".
        const juce::String label = shape < 0 ? "Dimensions" : row.pname;
        // Stepped rows show whole numbers: a geometry value of 3.5 shows as 4.
        if (row.steps > 0)
            return label + " " + juce::String((long long)std::floor(row.geoValue(v) + 0.5));
        return label + " " + fixed(row.geoValue(v), 2);
    }
    if (id.startsWith("mic"))
    {
        // The gain is 2v², so the default 0.707 gives 0.9997, shown as "-0.0 dB"; anything below
        // 0.001 shows "off".
        const double g = 2 * v * v;
        if (g < 0.001)
            return "off";
        return fixed(20 * std::log10(g), 1) + " dB";
    }
    if (id == "hall")
        return fixed(0.3 * std::pow(40.0, v), 2) + " s";
    if (id == "decay")
    {
        // t runs from -1 to 1, so the material's decay is scaled from 1/4 to 4 times; 0.5 shows
        // the material's own decay.
        const float t = 2.0f * value - 1.0f;
        return fixed(std::pow(2.0, 2.0 * (double)t) * materialRow(material).decay, 1) + " s";
    }
    if (id == "glide")
        return fixed(2 * v * v, 2) + " s";
    // 0.5 shows 100%, and 1 shows 200%.
    if (id == "width")
        return integer(200.0f * value) + "%";
    if (id == "pan")
    {
        // 0.25 gives q = -50 and shows "L 50"; anything within 0.0025 of centre rounds to "C".
        const long long q = (long long) std::nearbyint((value - 0.5f) * 200.0f);
        if (q == 0)
            return "C";
        return q < 0 ? "L " + juce::String(-q) : "R " + juce::String(q);
    }
    if (id == "dark")
        return fixed(v, 2);
    // Any other id shows value times 100: 0.3 shows "30%".
    return integer(100.0f * value) + "%";
}

// A bound parameter's value truncated to an integer; 0 when unbound or not finite.
static int truncatedValue(const std::atomic<float>* p)
{
    if (p == nullptr)
        return 0;
    const float v = p->load();
    // The magnitude bound keeps the int conversion defined; NaN, infinity or a huge value reads as
    // 0.
    return std::isfinite(v) && std::abs(v) < 1.0e6f ? (int) v : 0;
}

juce::String ValueToText::operator()(float value, int) const
{
    // raw can still be unbound here; the shape and material then read as 0.
    const int shape = raw != nullptr ? truncatedValue(raw[ParamIndex::shape]) : 0;
    const int material = raw != nullptr ? truncatedValue(raw[ParamIndex::material]) : 0;
    return formatParameterValue(row, value, shape, material);
}

float parseParameterText(int index, const juce::String& text, int shape, int material)
{
    const auto& specs = getParameterSpecs();
    if (index < 0 || index >= (int) specs.size())
        return 0.0f;
    const auto& spec = specs[(size_t) index];
    const juce::String id = spec.id;
    const auto t = text.trim();

    // The number in the text, after any label ("Dimensions 2.00", "L 50").
    const int numberStart = t.indexOfAnyOf("+-.0123456789");
    const bool hasNumber = numberStart >= 0 && t.substring(numberStart).containsAnyOf("0123456789");
    const double x = hasNumber ? leadingNumber(t.substring(numberStart)) : 0.0;

    // Text without a number keeps the default, except "off" for the mic rows and "C" for pan.
    double v = spec.defaultValue;
    if (id == "geo" && hasNumber)
    {
        const ShapeRow& row = geometryRow(shape);
        // Inverts the row's scale: subtracts geoBase, then divides by geoScale.
        v = (x - row.geoBase) / row.geoScale;
    }
    else if (id.startsWith("mic"))
    {
        if (t.equalsIgnoreCase("off"))
            v = 0;
        else if (hasNumber)
            v = std::sqrt(std::pow(10.0, x / 20) / 2);
    }
    else if (id == "hall" && hasNumber)
        v = x > 0 ? std::log(x / 0.3) / std::log(40.0) : 0.0;
    else if (id == "decay" && hasNumber)
        v = x > 0 ? (std::log(x / materialRow(material).decay) / std::log(4.0) + 1) / 2 : 0.0;
    else if (id == "glide" && hasNumber)
        v = std::sqrt(std::max(0.0, x) / 2);
    else if (id == "width" && hasNumber)
        v = x / 200;
    else if (id == "pan")
    {
        if (t.equalsIgnoreCase("C"))
            v = 0.5;
        else if (hasNumber)
        {
            const bool left = t.startsWithIgnoreCase("L");
            const bool right = t.startsWithIgnoreCase("R");
            // After "L" or "R" the sign is ignored; a bare number is a signed offset, so "-50"
            // equals "L 50", which is 0.25.
            v = left ? 0.5 - std::abs(x) / 200 : (right ? 0.5 + std::abs(x) / 200 : 0.5 + x / 200);
        }
    }
    else if (id == "dark" && hasNumber)
        v = x;
    else if (hasNumber)
        v = x / 100;

    // A non-finite result, such as infinity from a huge dB value, falls back to the default before
    // clamping.
    if (!std::isfinite(v))
        v = spec.defaultValue;
    return (float) juce::jlimit((double) spec.minimum, (double) spec.maximum, v);
}

float TextToValue::operator()(const juce::String& text) const
{
    const int shape = raw != nullptr ? truncatedValue(raw[ParamIndex::shape]) : 0;
    const int material = raw != nullptr ? truncatedValue(raw[ParamIndex::material]) : 0;
    return parseParameterText(row, text, shape, material);
}

} // namespace qor
