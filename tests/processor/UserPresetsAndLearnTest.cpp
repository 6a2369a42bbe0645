/*
 * Tests how the processor reads and writes MidiLearn.json and UserPresets.json, and how controller
 * events drive learning and mapped parameters. Each test works on a StillProcessor and calls
 * setLearnTarget, handleControllerEvent and saveUserPresets itself. A processor built after a file
 * is placed shows what it read, so building a second StillProcessor checks what the first one
 * wrote. mappedControllers reads the 128 ccMap entries directly, and inodeOf tells whether a step
 * wrote the learn file. While a FileSizeLimit is in scope, writes fail with FileWriteError::full,
 * which lets the test check what a failed write leaves behind.
 */
#include "FileSizeLimit.h"
#include "ProcessorFixture.h"
#include "SafeFileWrite.h"

#include <sys/stat.h>

#include <map>

using namespace qor;

using UserFiles = ProcessorFixture;

namespace
{
// A processor whose worker is stopped: the test hands it controller events itself.
struct StillProcessor
{
    // The member p is built before this body runs, so the worker is stopped on a complete
    // processor before any test step.
    StillProcessor() { QorProcessorTestAccess::stopWorker(p); }
    QorProcessor p;
};

// Keeps each controller 0..127 whose ccMap entry is 0 or more, as controller to parameter index; a
// negative entry counts as unmapped, so an empty map means nothing is mapped.
std::map<int, int> mappedControllers(const QorProcessor& p)
{
    std::map<int, int> map;
    for (int c = 0; c < 128; ++c)
        if (p.ccMap[(size_t)c].load() >= 0)
            map[c] = p.ccMap[(size_t)c].load();
    return map;
}

// Gives depth opening brackets and then as many closing ones, so nested(3) is "[[[]]]".
juce::String nested(int depth)
{
    return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
}

// Puts `text` in the per-user file, or a folder of its name when `text` is empty.
void placeUserFile(const juce::File& file, const juce::String& text)
{
    // The app-data folder may not exist yet, and the file cannot be placed without it.
    file.getParentDirectory().createDirectory();
    // This is deleteRecursively and not deleteFile because the previous case may have left a
    // folder of this name.
    file.deleteRecursively();
    if (text.isEmpty())
        file.createDirectory();
    else
        file.replaceWithText(text);
}

// The file's inode: a new one after every write (each write renames a new file over it).
ino_t inodeOf(const juce::File& file)
{
    // When stat fails, for example because the file is absent, the result is 0, so an absent file
    // before and after a step compares equal and counts as no write.
    struct stat info = {};
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST_F(UserFiles, TheLearnFileIsReadPropertyByProperty)
{
    struct Case
    {
        const char* what;
        juce::String text; // empty: a folder of the file's name
        std::map<int, int> expected;
    };
    // Worked readings: "074" names controller 74 and "07" names controller 7. "7a" reads as 7 and
    // " 12" as 12, while "x" gives nothing and "-0" gives 0. 4294967303 is 2^32 + 7, so a read
    // that wrapped to 32 bits would map controller 7; the expected empty map forbids that. Ids are
    // matched exactly, so "Vol" is refused, and so are non-string values.
    const Case cases[] = {
        {"names with leading zeros",
         R"({"7": "vol", "074": "geo"})",
         {{7, ParamIndex::vol}, {74, ParamIndex::geo}}},
        {"out of range, wrong case, a number",
         R"({"128": "vol", "-3": "vol", "7": "Vol", "8": 5, "9": "", "10": "strange"})",
         {}},
        {"numbers beyond the integer range",
         R"({"-2147483648": "pan", "4294967303": "hard", "99999999999": "vol"})",
         {}},
        {"digits up to the first other character",
         R"({"7a": "pan", " 12": "hall", "x": "geo", "-0": "pos"})",
         {{7, ParamIndex::pan}, {12, ParamIndex::hall}, {0, ParamIndex::pos}}},
        {"the later of two names of one controller", R"({"7": "geo", "07": "pos"})", {{7, ParamIndex::pos}}},
        {"two controllers of one parameter",
         R"({"1": "geo", "2": "geo"})",
         {{1, ParamIndex::geo}, {2, ParamIndex::geo}}},
        {"a folder of that name", {}, {}},
        {"not JSON", R"({"7": "vol",)", {}},
        {"an array", R"(["geo", "vol"])", {}},
        {"nesting deep enough to exhaust the stack", "{\"7\": \"vol\", \"x\": " + nested(200000) + "}", {}},
    };
    // Each case places its file first and then builds a fresh processor, so the map that is
    // checked comes only from that case's file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        placeUserFile(appData("MidiLearn.json"), c.text);

        StillProcessor s;
        EXPECT_EQ(mappedControllers(s.p), c.expected) << c.what;
    }
}

TEST_F(UserFiles, TheUserPresetFileIsReadWhenItHoldsAnArray)
{
    struct Case
    {
        const char* what;
        juce::String text;     // empty: a folder of the file's name
        juce::String expected; // the list as JSON
    };
    // Any file that is not a JSON array leaves the list empty. This covers an object, a folder,
    // broken text and over-deep nesting. Elements of an array are kept as they are, even ones the
    // processor does not know.
    const Case cases[] = {
        {"a page list", R"([{"name": "A", "p": {"geo": 0.5}}, {"name": "B", "p": {}}])",
         R"([{"name": "A", "p": {"geo": 0.5}}, {"name": "B", "p": {}}])"},
        {"elements and keys the processor does not know, kept", R"([1, "x", {"name": "C", "extra": [true]}])",
         R"([1, "x", {"name": "C", "extra": [true]}])"},
        {"an object", R"({"name": "A", "p": {}})", "[]"},
        {"a folder of that name", {}, "[]"},
        {"not JSON", R"([{"name": )", "[]"},
        {"nesting deep enough to exhaust the stack", nested(200000), "[]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        placeUserFile(appData("UserPresets.json"), c.text);

        StillProcessor s;
        // Both sides go through JSON::toString, so the spacing of the expected text does not
        // matter and only the structure is compared.
        EXPECT_EQ(juce::JSON::toString(juce::var(s.p.getUserPresets()), true),
                  juce::JSON::toString(juce::JSON::parse(c.expected), true))
            << c.what;
    }
}

TEST_F(UserFiles, LearningFollowsItsStateTable)
{
    appData("MidiLearn.json").getParentDirectory().createDirectory();
    // Two controllers start on geo, so clearing geo later has to remove both 30 and 31.
    appData("MidiLearn.json").replaceWithText(R"({"20": "pos", "30": "geo", "31": "geo"})");
    StillProcessor s;
    auto& p = s.p;

    struct Step
    {
        const char* what;
        std::function<void(QorProcessor&)> act;
        int target;       // learnTarget afterwards
        int versionSteps; // learnVersion increments
        bool writes;      // MidiLearn.json written
        std::map<int, int> map;
    };
    const auto learn = [](int cc, int value) {
        return [=](QorProcessor& q) { q.handleControllerEvent({Learn, cc, value}); };
    };
    const auto arm = [](const char* id, bool clear)
    { return [=](QorProcessor& q) { q.setLearnTarget(id, clear); }; };
    const std::map<int, int> start{{20, ParamIndex::pos}, {30, ParamIndex::geo}, {31, ParamIndex::geo}};
    // Every setLearnTarget call adds one to learnVersion, even for the unknown id "Geo" or the
    // empty id. A learn event that arrives while idle adds nothing. Clearing writes the file and
    // disarms. A learn writes the file and disarms as well, and it moves a controller that is
    // already mapped: 74 goes from geo to pos.
    const Step steps[] = {
        {"idle: a learn event is dropped", learn(5, 100), -1, 0, false, start},
        {"idle: an id not in the table", arm("Geo", false), -1, 1, false, start},
        {"idle: arm", arm("geo", false), ParamIndex::geo, 1, false, start},
        {"armed: arm another", arm("pos", false), ParamIndex::pos, 1, false, start},
        {"armed: the empty id ends learning", arm("", false), -1, 1, false, start},
        {"idle: clear", arm("pos", true), -1, 1, true, {{30, ParamIndex::geo}, {31, ParamIndex::geo}}},
        {"idle: re-arm",
         arm("pos", false),
         ParamIndex::pos,
         1,
         false,
         {{30, ParamIndex::geo}, {31, ParamIndex::geo}}},
        {"armed: clearing another parameter also disarms", arm("geo", true), -1, 1, true, {}},
        {"idle: arm geo", arm("geo", false), ParamIndex::geo, 1, false, {}},
        {"armed: a controller is learned", learn(74, 127), -1, 1, true, {{74, ParamIndex::geo}}},
        {"idle: later learn events are dropped", learn(75, 127), -1, 0, false, {{74, ParamIndex::geo}}},
        {"idle: arm pos", arm("pos", false), ParamIndex::pos, 1, false, {{74, ParamIndex::geo}}},
        {"armed: geo's controller moves to pos", learn(74, 0), -1, 1, true, {{74, ParamIndex::pos}}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The inode is taken before the step, so a changed inode afterwards shows that the step
        // rewrote the file.
        const auto inode = inodeOf(appData("MidiLearn.json"));
        const int version = p.learnVersion.load();
        step.act(p);
        EXPECT_EQ(p.learnTarget.load(), step.target) << step.what;
        EXPECT_EQ(p.learnVersion.load(), version + step.versionSteps) << step.what;
        EXPECT_EQ(inodeOf(appData("MidiLearn.json")) != inode, step.writes) << step.what;
        EXPECT_EQ(mappedControllers(p), step.map) << step.what;
        if (step.writes)
        {
            // This processor is built from the file just written, so its map matches only if the
            // write stored the whole map.
            StillProcessor next; // what was written is what the next processor reads
            EXPECT_EQ(mappedControllers(next.p), step.map) << step.what;
        }
    }
    // The learning value was applied at once: 127 set "geo" to 1, then 0 set "pos" to 0.
    EXPECT_EQ(paramValue(p, "geo"), 1.0f);
    EXPECT_EQ(paramValue(p, "pos"), 0.0f);
}

TEST_F(UserFiles, ControllersCoverTheirParametersRange)
{
    StillProcessor s;
    auto& p = s.p;
    struct Case
    {
        const char* id;
        int shape;
        int value;
        float expected;
    };
    // The stepped cases match the value being rounded to the nearest step. For shape, 9*7/127 is
    // about 0.496, giving 0, and 10*7/127 is about 0.551, giving 1. At shape 5, geo takes thirds:
    // 50*3/127 is about 1.18, giving 1/3, and 20*3/127 is about 0.47, giving 0. pos stays
    // continuous at 50/127.
    const Case cases[] = {
        {"bendRange", 0, 64, 13.0f}, {"bendRange", 0, 0, 1.0f}, {"bendRange", 0, 127, 24.0f},
        {"shape", 0, 9, 0.0f},       {"shape", 0, 10, 1.0f},    {"shape", 0, 127, 7.0f},
        {"tune", 0, 63, 0.0f},       {"tune", 0, 64, 1.0f},     {"geo", 0, 127, 1.0f},
        {"geo", 0, 50, 50 / 127.0f}, {"geo", 5, 50, 1 / 3.0f},  {"geo", 5, 100, 2 / 3.0f},
        {"geo", 5, 127, 1.0f},       {"geo", 5, 20, 0.0f},      {"pos", 5, 50, 50 / 127.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.id << " at shape " << c.shape << ", controller value " << c.value);
        // Shape is set first because it changes how geo maps the controller value, as the shape-0
        // and shape-5 rows show.
        p.setParameterById("shape", c.shape);
        // Controller 16 is mapped by writing ccMap directly, so no learning step or file write is
        // involved.
        p.ccMap[16] = findParameterIndex(c.id);
        p.handleControllerEvent({Mapped, 16, c.value});
        EXPECT_NEAR(paramValue(p, c.id), c.expected, 1e-6) << c.id << " " << c.value << " object " << c.shape;
    }
    // A controller that is not mapped changes nothing.
    const float before = paramValue(p, "geo");
    p.handleControllerEvent({Mapped, 17, 0});
    EXPECT_EQ(paramValue(p, "geo"), before);
}

TEST_F(UserFiles, FilesAreWrittenWithCrLfAndTheMapInControllerOrder)
{
    StillProcessor s;
    auto& p = s.p;
    // Hall is learned on 74 before geo on 1, so the file has to sort the map rather than keep the
    // learning order.
    p.setLearnTarget("hall", false);
    p.handleControllerEvent({Learn, 74, 10});
    p.setLearnTarget("geo", false);
    p.handleControllerEvent({Learn, 1, 10});

    const auto learnText = appData("MidiLearn.json").loadFileAsString();
    EXPECT_LT(learnText.indexOf("\"1\""), learnText.indexOf("\"74\"")) << learnText;
    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(learnText), true), R"({"1": "geo", "74": "hall"})");

    auto* preset = new juce::DynamicObject();
    preset->setProperty("name", "Mine\a"); // BEL, which JUCE alone writes as "\a"
    EXPECT_EQ(p.saveUserPresets({{juce::var(preset)}, {}}), FileWriteError::none);
    const auto presetText = appData("UserPresets.json").loadFileAsString();

    for (const auto& text : {learnText, presetText})
    {
        EXPECT_TRUE(text.contains("\r\n")) << text;
        // Once every CRLF is removed, no lone CR or LF may remain, so every line ends in CRLF.
        EXPECT_FALSE(text.replace("\r\n", "").containsAnyOf("\r\n")) << text;
    }
    juce::MemoryBlock bytes;
    appData("UserPresets.json").loadFileAsData(bytes);
    EXPECT_EQ(bytes[0], '['); // no byte-order mark
    EXPECT_EQ(p.getUserPresets().size(), 1);
    // Control characters as JSON escapes, so that any JSON reader takes the file.
    EXPECT_TRUE(presetText.contains("\"Mine\\u0007\"")) << presetText;
    // A newly built processor reads the escaped name back as the BEL character.
    EXPECT_EQ(StillProcessor().p.getUserPresets()[0]["name"].toString(), "Mine\a");
}

TEST_F(UserFiles, AFailedWriteLeavesTheOldFileAndTheNextWriteSucceeds)
{
    StillProcessor s;
    auto& p = s.p;
    const auto learnAs = [&p](int controller, int index)
    {
        p.setLearnTarget(getParameterSpecs()[(size_t)index].id, false);
        p.handleControllerEvent({Learn, controller, 10});
    };
    // Controllers 0..7 are learned to parameters 0..7, so the learn file already exists with eight
    // entries before the limited writes.
    for (int c = 0; c < 8; ++c)
        learnAs(c, c);
    p.saveUserPresets({{juce::JSON::parse(R"({"name": "Old"})")}, {}});
    const auto folder = appData("UserPresets.json").getParentDirectory();
    const auto oldPresets = appData("UserPresets.json").loadFileAsString();
    const auto oldLearn = appData("MidiLearn.json").loadFileAsString();

    UserPresetChanges big;
    // The file holds 200 presets with long names, far beyond the 64-byte limit, so the write
    // cannot fit.
    for (int i = 0; i < 200; ++i)
        big.put.add(juce::JSON::parse("{\"name\": \"A long preset name to fill the file " + juce::String(i) +
                                      "\", \"p\": {\"geo\": 0.5}}"));

    // No file may grow beyond 64 bytes: both writes fail.
    {
        FileSizeLimit full(64);
        EXPECT_EQ(p.saveUserPresets(big), FileWriteError::full);
        // The learn happens inside the limit's scope: the controller takes effect in ccMap, but
        // writing the file fails.
        learnAs(50, ParamIndex::vol);
    }

    EXPECT_EQ(appData("UserPresets.json").loadFileAsString(), oldPresets);
    EXPECT_EQ(appData("MidiLearn.json").loadFileAsString(), oldLearn);
    // The pattern ".*" matches dot-prefixed files, so a temporary file from a failed write would
    // be counted here.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, ".*").size(), 0); // no temporary left
    // The page is shown what is stored; the learned controller works but is
    // not yet stored, so the next write stores it.
    EXPECT_EQ(p.getUserPresets().size(), 1);
    EXPECT_EQ(p.getUserPresetsNotice().lastError, FileWriteError::full);
    EXPECT_EQ(p.getMidiLearnNotice().lastError, FileWriteError::full);
    EXPECT_EQ(p.ccMap[50].load(), ParamIndex::vol);

    // With the limit gone, the same changes are saved: 201 is the old preset plus the 200 new
    // ones.
    EXPECT_EQ(p.saveUserPresets(big), FileWriteError::none);
    EXPECT_EQ(juce::JSON::parse(appData("UserPresets.json").loadFileAsString()).size(), 201);
    EXPECT_EQ(p.getUserPresetsNotice().lastError, FileWriteError::none);
    // This learn rewrites the whole map, so controller 50, whose write failed earlier, is stored
    // along with 51.
    learnAs(51, ParamIndex::pan);
    const auto written = juce::JSON::parse(appData("MidiLearn.json").loadFileAsString());
    EXPECT_EQ(written.getProperty("50", {}).toString(), "vol");
    EXPECT_EQ(written.getProperty("51", {}).toString(), "pan");
    EXPECT_EQ(p.getMidiLearnNotice().lastError, FileWriteError::none);
}
