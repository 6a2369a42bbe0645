// The two per-user files in every state a user's folder may leave them, under
// every action that writes them: no preset or learned controller that was in
// a readable file is lost, an unreadable file is kept aside before the first
// write, and what the user must be told is in the file's notice.

#include "FileSizeLimit.h"
#include "ProcessorFixture.h"
#include "SafeFileWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>

using namespace qor;

namespace
{

using UserFileStates = ProcessorFixture;

struct FileState
{
    const char* what;
    std::function<void(const juce::File& file)> place;
    const char* why;          // unreadable: the notice's reason; "" when it reads
    bool shows;               // its content reaches the page
    FileWriteError saveError; // what a save meets
    bool permissions = false; // relies on permissions, which root does not meet
    bool fullDisk = false;    // the action runs with the disk full
};

// An action of the user, and what it must leave in the file (names or
// controllers, as text) when the file showed its content and when it did not.
struct Action
{
    const char* what;
    std::function<std::optional<FileWriteError>(QorProcessor&)> act; // nothing: no save made
    juce::String afterShown, afterNothingShown;
};

// A file's bytes (as a string: JUCE compares empty memory blocks through a
// null pointer).
std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    followLinks(file).loadFileAsData(bytes);
    return bytes.isEmpty() ? std::string()
                           : std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

void write(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    ASSERT_TRUE(file.create()); // replaceWithData would delete the file for no bytes
    ASSERT_TRUE(file.appendData(bytes.getData(), bytes.getSize()));
}

void write(const juce::File& file, const juce::String& text)
{
    write(file, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// The states of one file, `good` being a readable text and `wrongKind` valid
// JSON of the wrong kind.
std::vector<FileState> fileStates(const juce::String& good, const juce::String& wrongKind)
{
    const auto none = FileWriteError::none;
    const auto goodFile = [good](const juce::File& f) { write(f, good); };
    static const char binary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";
    return {
        {"absent", [](const juce::File& f) { f.getParentDirectory().createDirectory(); }, "", false, none},
        {"readable", goodFile, "", true, none},
        {"a bracket missing", [good](const juce::File& f) { write(f, good.dropLastCharacters(1)); },
         "damaged", false, none},
        {"empty", [](const juce::File& f) { write(f, juce::String()); }, "damaged", false, none},
        {"binary", [&](const juce::File& f) { write(f, juce::MemoryBlock(binary, sizeof(binary))); },
         "damaged", false, none},
        {"JSON of the wrong kind", [wrongKind](const juce::File& f) { write(f, wrongKind); }, "damaged",
         false, none},
        {"nested deeper than the page channel carries",
         [](const juce::File& f)
         {
             const int depth = maxUserListDepth + 1;
             write(f, juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth));
         },
         "tooLarge", false, none},
        {"over 16 MiB",
         [](const juce::File& f)
         {
             static const juce::MemoryBlock big = []
             {
                 juce::MemoryBlock b((size_t)maxUserFileBytes + 2, true);
                 std::memset(b.getData(), ' ', b.getSize());
                 b[0] = '[';
                 b[b.getSize() - 1] = ']';
                 return b;
             }();
             write(f, big);
         },
         "tooLarge", false, none},
        {"not readable (mode 000)",
         [good](const juce::File& f)
         {
             write(f, good);
             ::chmod(f.getFullPathName().toRawUTF8(), 0);
         },
         "denied", false, none, true},
        {"read-only (mode 444)",
         [good](const juce::File& f)
         {
             write(f, good);
             f.setReadOnly(true);
         },
         "", true, FileWriteError::readOnly},
        {"a folder of its name", [](const juce::File& f) { f.createDirectory(); }, "", false,
         FileWriteError::notAFile},
        {"a link into a dotfiles folder",
         [good](const juce::File& f)
         {
             const auto target =
                 f.getParentDirectory().getSiblingFile("dotfiles").getChildFile(f.getFileName());
             write(target, good);
             f.getParentDirectory().createDirectory();
             ::symlink(("../dotfiles/" + f.getFileName()).toRawUTF8(), f.getFullPathName().toRawUTF8());
         },
         "", true, none},
        {"in a read-only folder",
         [good](const juce::File& f)
         {
             write(f, good);
             f.getParentDirectory().setReadOnly(true);
         },
         "", true, FileWriteError::folder, true},
        {"on a full disk", goodFile, "", true, FileWriteError::full, false, true},
        {"damaged, on a full disk", [good](const juce::File& f) { write(f, good.dropLastCharacters(1)); },
         "damaged", false, FileWriteError::full, false, true},
    };
}

// Clears the per-user folder (and the dotfiles beside it) for the next state.
void clearUserFolder(const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    folder.setReadOnly(false);
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        ::chmod(f.getFullPathName().toRawUTF8(), 0644);
    folder.deleteRecursively();
    folder.getSiblingFile("dotfiles").deleteRecursively();
}

// The files that hold an unreadable file's bytes after it was kept aside.
juce::Array<juce::File> keptAside(const juce::File& file)
{
    return followLinks(file).getParentDirectory().findChildFiles(
        juce::File::findFiles, false, file.getFileNameWithoutExtension() + ".unreadable-*.json");
}

juce::StringArray namesOf(const juce::Array<juce::var>& list)
{
    juce::StringArray names;
    for (const auto& e : list)
        names.add(e["name"].toString());
    return names;
}

juce::Array<juce::var> presetsIn(const juce::File& file)
{
    const auto parsed = juce::JSON::parse(followLinks(file).loadFileAsString());
    if (const auto* list = parsed.getArray())
        return *list;
    return {};
}

bool isLink(const juce::File& f)
{
    struct stat info = {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Runs each action on a processor started with each state in place, and
// checks what every file must show afterwards; `contents` gives what a
// processor shows and what a file holds, as text.
void forEachState(const juce::File& file, const std::vector<FileState>& states,
                  const std::vector<Action>& actions, const std::function<juce::String(QorProcessor&)>& shown,
                  const std::function<juce::String(const juce::File&)>& held,
                  const juce::String& goodContents)
{
    const bool presets = file.getFileName() == "UserPresets.json";
    for (const auto& action : actions)
        for (const auto& state : states)
        {
            SCOPED_TRACE(juce::String(state.what) + ", " + action.what);
            if (state.permissions && ::geteuid() == 0)
                continue;
            clearUserFolder(file);
            state.place(file);
            const bool wasLink = isLink(file);
            const auto before = bytesOf(file);
            const bool unreadable = juce::String(state.why).isNotEmpty();

            QorProcessor p;
            QorProcessorTestAccess::stopWorker(p);
            EXPECT_EQ(shown(p), state.shows ? goodContents : juce::String());
            std::optional<FileWriteError> error;
            {
                std::unique_ptr<FileSizeLimit> full;
                if (state.fullDisk)
                    full = std::make_unique<FileSizeLimit>(1); // not even "{}"
                error = action.act(p);
            }
            const auto notice = presets ? p.getUserPresetsNotice() : p.getMidiLearnNotice();
            const auto kept = keptAside(file);
            EXPECT_EQ(isLink(file), wasLink);
            if (!error.has_value() || *error != FileWriteError::none)
            {
                // Nothing written, nothing kept aside; the user is told why.
                EXPECT_EQ(bytesOf(file), before);
                EXPECT_TRUE(kept.isEmpty());
                EXPECT_EQ(notice.unreadable != juce::File(), unreadable);
                EXPECT_EQ(notice.why, juce::String(state.why));
                EXPECT_EQ(notice.lastError, error.value_or(FileWriteError::none));
                if (error.has_value())
                {
                    EXPECT_EQ(*error, state.saveError);
                }
                if (state.shows && presets)
                {
                    EXPECT_EQ(shown(p), goodContents); // what the file holds
                }
                continue;
            }
            EXPECT_EQ(*error, state.saveError);
            EXPECT_EQ(notice.lastError, FileWriteError::none);
            EXPECT_EQ(notice.unreadable, juce::File());
            if (unreadable)
            {
                // The first write kept the unreadable file, whole, under a telling name.
                ASSERT_EQ(kept.size(), 1);
                EXPECT_EQ(bytesOf(kept[0]), before);
                EXPECT_EQ(notice.keptAs, kept[0]);
            }
            else
            {
                EXPECT_TRUE(kept.isEmpty());
            }
            EXPECT_EQ(held(file), state.shows ? action.afterShown : action.afterNothingShown);
            EXPECT_EQ(shown(p), held(file));
        }
    clearUserFolder(file);
}

} // namespace

TEST_F(UserFileStates, EveryPresetOfAReadableFileSurvivesEverySave)
{
    const auto names = [](const juce::Array<juce::var>& list) { return namesOf(list).joinIntoString(","); };
    const std::vector<Action> actions = {
        {"start", [](QorProcessor&) { return std::nullopt; }, {}, {}},
        {"save new",
         [](QorProcessor& p) -> std::optional<FileWriteError> {
             return p.saveUserPresets({{juce::JSON::parse(R"({"name": "New", "p": {}})")}, {}});
         },
         "Old,Kept,New", "New"},
        {"delete the first shown",
         [](QorProcessor& p) -> std::optional<FileWriteError>
         {
             if (p.getUserPresets().isEmpty())
                 return std::nullopt; // nothing to delete
             return p.saveUserPresets({{}, {p.getUserPresets()[0]}});
         },
         "Kept", ""},
    };
    forEachState(
        appData("UserPresets.json"),
        fileStates(R"([{"name": "Old", "p": {"geo": 0.5}}, {"name": "Kept", "p": {}}])",
                   R"({"name": "Old", "p": {}})"),
        actions, [&](QorProcessor& p) { return names(p.getUserPresets()); },
        [&](const juce::File& f) { return names(presetsIn(f)); }, "Old,Kept");
}

TEST_F(UserFileStates, EveryLearnedControllerOfAReadableFileSurvivesEveryWrite)
{
    const auto mapText = [](const juce::var& map)
    {
        juce::StringArray pairs;
        if (auto* object = map.getDynamicObject())
            for (const auto& property : object->getProperties())
                pairs.add(property.name.toString() + ":" + property.value.toString());
        return pairs.joinIntoString(",");
    };
    const auto result = [](QorProcessor& p) -> std::optional<FileWriteError>
    { return p.getMidiLearnNotice().lastError; };
    const std::vector<Action> actions = {
        {"start", [](QorProcessor&) { return std::nullopt; }, {}, {}},
        {"learn",
         [&](QorProcessor& p)
         {
             p.setLearnTarget("geo", false);
             p.handleControllerEvent({Learn, 74, 127});
             return result(p);
         },
         "1:hall,20:pos,74:geo", "74:geo"},
        {"clear",
         [&](QorProcessor& p)
         {
             p.setLearnTarget("pos", true);
             return result(p);
         },
         "1:hall", ""},
    };
    forEachState(
        appData("MidiLearn.json"), fileStates(R"({"1": "hall", "20": "pos"})", R"(["hall", "pos"])"), actions,
        [&](QorProcessor& p) { return mapText(p.midiLearnToVar()); },
        [&](const juce::File& f) { return mapText(juce::JSON::parse(followLinks(f).loadFileAsString())); },
        "1:hall,20:pos");
}
