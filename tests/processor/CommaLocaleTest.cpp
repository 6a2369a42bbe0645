// Numbers that a host, a file or the page sees must not depend on the C
// library's numeric locale: a host may call setlocale(LC_ALL, "") in a language
// that writes a decimal comma. The tests generate such a locale with localedef
// into a folder of their own and fail, rather than pass silently, when it
// cannot be made.
#include "ProcessorFixture.h"

#include <clocale>
#include <cstdlib>

using namespace qor;

namespace
{

// A locale whose numbers use a decimal comma, made with localedef from a
// definition of its own (only LC_NUMERIC; the other categories stay POSIX)
// and selected for the whole C library while the object lives.
class CommaLocale
{
public:
    CommaLocale()
    {
        folder.createDirectory();
        const auto source = folder.getChildFile("comma.def");
        source.replaceWithText(
            "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        juce::ChildProcess localedef;
        // -c: the categories left undefined only draw warnings
        if (localedef.start(juce::StringArray{"localedef", "-c", "-i", source.getFullPathName(),
                                              folder.getChildFile("qor_comma").getFullPathName()}))
            output = localedef.readAllProcessOutput();
        if (const char* path = std::getenv("LOCPATH"))
            previousPath = path;
        setenv("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        previousLocale = std::setlocale(LC_ALL, nullptr);
        active = std::setlocale(LC_ALL, "qor_comma") != nullptr &&
                 juce::String(std::localeconv()->decimal_point) == ",";
    }

    ~CommaLocale()
    {
        std::setlocale(LC_ALL, previousLocale.toRawUTF8());
        if (previousPath.isEmpty())
            unsetenv("LOCPATH");
        else
            setenv("LOCPATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    bool active = false;
    juce::String output;

private:
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("qor-locale", "");
    juce::String previousPath, previousLocale;
};

std::string localeMissing(const CommaLocale& locale)
{
    return "no locale with a decimal comma: localedef needs the charmaps of the locales package "
           "(scripts/setup installs it)\n" +
           locale.output.toStdString();
}

} // namespace

using CommaLocaleTest = ProcessorFixture;

// Every float row's value text at values across its range, and the value read
// back from that text, are the same under the comma locale as under "C".
TEST_F(CommaLocaleTest, ValueTextsAndTypedValuesAreTheSame)
{
    struct Reading
    {
        int row, object, material;
        float value;
        juce::String text;
        float typedBack;
    };
    std::vector<Reading> readings;
    const auto& specs = getParameterSpecs();
    for (int row = 0; row < NUM_PARAMETERS; ++row)
        if (specs[(size_t)row].type == ParameterType::Float)
            for (int object : {0, 5, 7})
                for (float v : {0.0f, 0.111f, 0.3f, 0.4f, 0.575f, 0.707f, 1.0f})
                {
                    const auto text = formatParameterValue(row, v, object, 11);
                    readings.push_back({row, object, 11, v, text, parseParameterText(row, text, object, 11)});
                }

    CommaLocale locale;
    ASSERT_TRUE(locale.active) << localeMissing(locale);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5");

    for (const auto& r : readings)
    {
        SCOPED_TRACE(juce::String(specs[(size_t)r.row].id) + " at " + juce::String(r.value) + ", object " +
                     juce::String(r.object));
        EXPECT_EQ(formatParameterValue(r.row, r.value, r.object, r.material), r.text);
        EXPECT_EQ(parseParameterText(r.row, r.text, r.object, r.material), r.typedBack);
    }
    EXPECT_EQ(formatParameterValue(ParamIndex::hall, 0.575f, 0, 2), "2.50 s");
    EXPECT_EQ(formatParameterValue(ParamIndex::micAud, 0.4f, 0, 2), "-9.9 dB");
    EXPECT_NEAR(parseParameterText(ParamIndex::hall, "2.50 s", 0, 2), 0.575f, 1e-3f);
}

// The host state and the user-preset file are written and read back alike
// under the comma locale.
TEST_F(CommaLocaleTest, StatesAndPresetFilesAreTheSame)
{
    const auto roundTrip = []
    {
        QorProcessor first;
        first.setParameterById("hall", 0.1234567);
        first.setParameterById("micAud", 0.25);
        first.setParameterById("pos", 1.0e-7);
        first.saveUserPresets(
            {{juce::JSON::parse(R"({"name": "A", "p": {"hall": 0.5625, "geo": 1e-7, "x": 2.5e300}})")}, {}});
        juce::MemoryBlock state;
        first.getStateInformation(state);

        QorProcessor second;
        second.setStateInformation(state.getData(), (int)state.getSize());
        // The blob's text follows its 8-byte header.
        juce::StringArray seen{
            juce::String::fromUTF8(static_cast<const char*>(state.getData()) + 8, (int)state.getSize() - 8),
            QorProcessor::getAppDataFile("UserPresets.json").loadFileAsString(),
            juce::JSON::toString(juce::var(second.getUserPresets()), true)};
        for (const auto& spec : getParameterSpecs())
            seen.add(juce::String(spec.id) + " " + juce::String(paramValue(second, spec.id), 9));
        return seen;
    };
    const auto expected = roundTrip();

    CommaLocale locale;
    ASSERT_TRUE(locale.active) << localeMissing(locale);
    const auto seen = roundTrip();
    ASSERT_EQ(seen.size(), expected.size());
    for (int i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]);
    EXPECT_TRUE(seen[0].contains("value=\"0.1234567")) << seen[0];
}
