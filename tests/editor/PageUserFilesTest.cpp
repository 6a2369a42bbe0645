// The page's user presets and learn map through the bridge: every save is
// answered with what is stored, merged with the file as other instances left
// it; what the processor accepts, the helper channel carries; changes made
// elsewhere reach every open page.

#include "PageBridgeFixture.h"

#include "JsonText.h"
#include "PageMessages.h"
#include "UserFileParsing.h"

#include <sys/stat.h>

using namespace qor;

namespace
{

using PageUserFiles = PageBridgeFixture;

juce::var preset(const juce::String& name)
{
    return message({{"name", name}, {"p", message({{"geo", 0.5}})}});
}

juce::StringArray names(const juce::var& list)
{
    juce::StringArray result;
    if (const auto* items = list.getArray())
        for (const auto& e : *items)
            result.add(e["name"].toString());
    return result;
}

juce::StringArray namesInFile()
{
    return names(juce::JSON::parse(QorProcessor::getAppDataFile("UserPresets.json").loadFileAsString()));
}

// The "user" messages among those sent, taking them all.
std::vector<juce::var> takeUserMessages(std::vector<juce::var>& sent)
{
    std::vector<juce::var> users;
    for (const auto& m : sent)
        if (m["t"].toString() == "user")
            users.push_back(m);
    sent.clear();
    return users;
}

// The page's Save new: its list is the last "user" list plus the new preset,
// which it names as changed.
juce::var saveNew(const juce::var& user, const juce::var& added)
{
    juce::Array<juce::var> list;
    if (const auto* items = user["list"].getArray())
        list = *items;
    list.add(added);
    return message({{"t", "userSave"}, {"list", list}, {"changed", juce::Array<juce::var>{list.size() - 1}}});
}

juce::String problemsOf(const juce::var& m)
{
    juce::StringArray texts;
    if (const auto* problems = m["problems"].getArray())
        for (const auto& p : *problems)
            texts.add(p["file"].toString() + " " + p["problem"].toString() + " " + p["why"].toString());
    return texts.joinIntoString("; ");
}

ino_t inodeOf(const juce::File& file)
{
    struct stat info = {};
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

// The frame the editor hands the helper for a message.
juce::String frameOf(const juce::var& m)
{
    return toJsonText(message({{"type", "event"}, {"eventId", "fromPlugin"}, {"payload", m}}), true);
}

} // namespace

TEST_F(PageUserFiles, EverySaveIsAnsweredWithTheStoredListAndOnlyAListIsSaved)
{
    send(R"({"t": "ready"})");
    auto user = takeUserMessages(sent).at(0);
    EXPECT_EQ((int)user["maxBytes"], (int)maxUserListBytes);

    bridge->onMessage(saveNew(user, preset("A")));
    auto answer = takeUserMessages(sent);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(names(answer[0]["list"]), juce::StringArray{"A"});
    EXPECT_EQ(problemsOf(answer[0]), "");
    EXPECT_EQ(namesInFile(), juce::StringArray{"A"});

    // Without a list nothing is saved and nothing answered; with a list, only
    // what it names as changed or removed is saved.
    const juce::Array<juce::var> listB{preset("A"), preset("B")};
    struct Case
    {
        const char* what;
        juce::var message;
        bool answered;
        juce::StringArray stored;
    };
    const Case cases[] = {
        {"no list", message({{"t", "userSave"}, {"changed", juce::Array<juce::var>{0}}}), false, {"A"}},
        {"a null list", message({{"t", "userSave"}, {"list", juce::var()}}), false, {"A"}},
        {"a text", message({{"t", "userSave"}, {"list", "[]"}}), false, {"A"}},
        {"an object", message({{"t", "userSave"}, {"list", message({})}}), false, {"A"}},
        {"an empty list, nothing changed",
         message({{"t", "userSave"}, {"list", juce::Array<juce::var>()}}),
         true,
         {"A"}},
        {"indices that name nothing",
         message({{"t", "userSave"},
                  {"list", listB},
                  {"changed", juce::Array<juce::var>{-1, 2, 0.5, "1", notANumber}}}),
         true,
         {"A"}},
        {"a changed index",
         message({{"t", "userSave"}, {"list", listB}, {"changed", juce::Array<juce::var>{1, 1.0}}}),
         true,
         {"A", "B"}},
        {"a removed preset",
         message({{"t", "userSave"},
                  {"list", juce::Array<juce::var>{preset("B")}},
                  {"removed", juce::Array<juce::var>{preset("A")}}}),
         true,
         {"B"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        bridge->onMessage(c.message);
        const auto answers = takeUserMessages(sent);
        ASSERT_EQ(answers.size(), c.answered ? 1u : 0u);
        if (c.answered)
        {
            EXPECT_EQ(names(answers[0]["list"]), c.stored);
        }
        EXPECT_EQ(namesInFile(), c.stored);
    }
}

TEST_F(PageUserFiles, TwoInstancesKeepEachOthersPresetsAndControllers)
{
    QorProcessor other;
    std::vector<juce::var> otherSent;
    PageBridge otherBridge(
        other, [&](const juce::var& m) { otherSent.push_back(m); }, dialogs, clipboard, launcher);
    send(R"({"t": "ready"})");
    otherBridge.onMessage(juce::JSON::parse(R"({"t": "ready"})"));
    const auto user = takeUserMessages(sent).at(0);
    const auto otherUser = takeUserMessages(otherSent).at(0);

    // One saves, then the other, each over the list it received at start.
    bridge->onMessage(saveNew(user, preset("A1000")));
    otherBridge.onMessage(saveNew(otherUser, preset("B2000")));
    EXPECT_EQ(namesInFile(), juce::StringArray({"A1000", "B2000"}));
    EXPECT_EQ(names(takeUserMessages(otherSent).at(0)["list"]), juce::StringArray({"A1000", "B2000"}));

    // The first page learns of the other's save on the next timer step, once.
    sent.clear();
    bridge->timerCallback();
    bridge->timerCallback();
    const auto resent = takeUserMessages(sent);
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(names(resent[0]["list"]), juce::StringArray({"A1000", "B2000"}));

    // The same for MIDI learn.
    processor->setLearnTarget("geo", false);
    processor->handleControllerEvent({Learn, 1, 64});
    other.setLearnTarget("pos", false);
    other.handleControllerEvent({Learn, 2, 64});
    const auto file = juce::JSON::parse(QorProcessor::getAppDataFile("MidiLearn.json").loadFileAsString());
    EXPECT_EQ(toJsonText(file, true), R"({"1":"geo","2":"pos"})");
    sent.clear();
    bridge->timerCallback();
    juce::var learn;
    for (const auto& m : sent)
        if (m["t"].toString() == "learn")
            learn = m;
    EXPECT_EQ(toJsonText(learn["map"], true), R"({"1":"geo","2":"pos"})");
}

TEST_F(PageUserFiles, WhatTheProcessorAcceptsTheChannelCarries)
{
    const auto file = QorProcessor::getAppDataFile("UserPresets.json");
    const auto nested = [](int depth)
    { return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth); };
    // A one-preset list whose one-line text is `bytes` long.
    // A list of one preset, "Big", whose one-line text is `bytes` long.
    const auto listOfBytes = [](juce::int64 bytes)
    {
        const auto big = [](const juce::String& text) {
            return juce::Array<juce::var>{message({{"name", "Big"}, {"p", message({{"text", text}})}})};
        };
        const auto empty = toJsonText(big({}), true).getNumBytesAsUTF8();
        return big(juce::String::repeatedString("x", (int)(bytes - (juce::int64)empty)));
    };

    // Files as they are at start: read, or refused as too large for the page.
    struct FileCase
    {
        const char* what;
        juce::String text;
        bool read;
    };
    const FileCase files[] = {
        {"as deep as the channel carries", nested(maxUserListDepth), true},
        {"one level deeper", nested(maxUserListDepth + 1), false},
        {"16 MiB, one name filling it",
         "[\"" + juce::String::repeatedString("x", (int)maxUserFileBytes - 4) + "\"]", false},
    };
    for (const auto& c : files)
    {
        SCOPED_TRACE(c.what);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(c.text));
        processor = std::make_unique<QorProcessor>();
        bridge = makeBridge();
        sent.clear();
        send(R"({"t": "ready"})");
        const auto user = takeUserMessages(sent).at(0);
        EXPECT_EQ(user["list"].size() > 0, c.read);
        EXPECT_EQ(problemsOf(user).isEmpty(), c.read) << problemsOf(user);
        const auto frame = frameOf(user);
        EXPECT_LE(frame.getNumBytesAsUTF8(), QOR_FRAME_MAX_BYTES);
        EXPECT_TRUE(jsonNestingWithin(frame, QOR_FRAME_MAX_DEPTH));
    }

    // Saves: stored up to the limit, refused beyond it with the reason.
    file.deleteFile();
    processor = std::make_unique<QorProcessor>();
    bridge = makeBridge();
    sent.clear();
    send(R"({"t": "ready"})");
    takeUserMessages(sent);
    struct SaveCase
    {
        const char* what;
        juce::Array<juce::var> list; // all of it changed
        bool replaces;               // what was stored is removed (else "Big" replaces "Big")
        bool stored;
    };
    const SaveCase saves[] = {
        {"as deep as the channel carries", *juce::JSON::parse(nested(maxUserListDepth)).getArray(), true,
         true},
        {"one level deeper", *juce::JSON::parse(nested(maxUserListDepth + 1)).getArray(), true, false},
        {"as large as the channel carries", listOfBytes(maxUserListBytes), true, true},
        {"one byte more", listOfBytes(maxUserListBytes + 1), false, false},
    };
    for (const auto& c : saves)
    {
        SCOPED_TRACE(c.what);
        const auto before = inodeOf(file); // each write renames a new file over it
        juce::Array<juce::var> all;
        for (int i = 0; i < c.list.size(); ++i)
            all.add(i);
        bridge->onMessage(
            message({{"t", "userSave"},
                     {"list", c.list},
                     {"changed", all},
                     {"removed", c.replaces ? processor->getUserPresets() : juce::Array<juce::var>()}}));
        const auto user = takeUserMessages(sent).at(0);
        EXPECT_EQ(problemsOf(user), c.stored ? "" : "UserPresets.json notSaved tooLarge");
        EXPECT_EQ(inodeOf(file) != before, c.stored);
        const auto frame = frameOf(user);
        EXPECT_LE(frame.getNumBytesAsUTF8(), QOR_FRAME_MAX_BYTES);
        EXPECT_TRUE(jsonNestingWithin(frame, QOR_FRAME_MAX_DEPTH));
    }
}

TEST_F(PageUserFiles, AnUnreadableFileIsReportedThenKeptAsideAtTheFirstSave)
{
    const auto file = QorProcessor::getAppDataFile("UserPresets.json");
    file.getParentDirectory().createDirectory();
    file.replaceWithText(R"([{"name": "Lost?", "p": {})");
    processor = std::make_unique<QorProcessor>();
    bridge = makeBridge();
    send(R"({"t": "ready"})");
    const auto user = takeUserMessages(sent).at(0);
    ASSERT_EQ(user["problems"].size(), 1);
    EXPECT_EQ(problemsOf(user), "UserPresets.json unreadable damaged");
    EXPECT_EQ(user["problems"][0]["path"].toString(), file.getFullPathName());

    bridge->onMessage(saveNew(user, preset("New")));
    const auto answer = takeUserMessages(sent).at(0);
    EXPECT_EQ(problemsOf(answer), "UserPresets.json kept ");
    const juce::File kept(answer["problems"][0]["path"].toString());
    EXPECT_TRUE(kept.getFileName().startsWith("UserPresets.unreadable-")) << kept.getFullPathName();
    EXPECT_EQ(kept.loadFileAsString(), R"([{"name": "Lost?", "p": {})");
    EXPECT_EQ(namesInFile(), juce::StringArray{"New"});
}
