/*
 * Tests how the page bridge handles preset export, preset import and the manual, using the
 * fixture's recording dialogs, launcher and sent-message list in place of real windows. A message
 * goes in through send or onMessage. Export and import only record a dialog request, and the test
 * then acts out the user's choice by calling the stored callback, so the file work happens inside
 * that callback. Results come back as messages in sent, or as files under the fixture's home
 * folder. A callback may run after the bridge is gone, which the cancellation tests cover.
 */
#include "PageBridgeFixture.h"

#include "PresetFiles.h"

using namespace qor;

namespace
{
using PageFiles = PageBridgeFixture;

// The folder both file dialogs are expected to start in.
juce::File documents()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

// Reads the whole file as raw bytes, so line endings and encoding are compared exactly rather than
// through text decoding.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}
} // namespace

TEST_F(PageFiles, ExportAsksForAFileAndWritesTheTextWithCrLf)
{
    // The JSON escapes give the text LF line ends and one non-ASCII character; the name is only a
    // suggestion for the dialog.
    send(R"({"t": "export", "text": "{\n  \"a\": \"\u00e9\"\n}\n", "name": "Bell.quorlith.json"})");

    ASSERT_EQ(dialogs.requests.size(), 1u);
    const auto& request = dialogs.requests[0];
    EXPECT_EQ(request.title, "Save preset file");
    EXPECT_EQ(request.filePatterns, "*.json");
    EXPECT_EQ(request.flags, 134);
    EXPECT_EQ(request.initialFileOrDirectory, documents().getChildFile("Bell.quorlith.json"));

    const auto target = home.getChildFile("out.json");
    // Filling the target first shows that the export replaces the old content rather than adding
    // to it.
    target.replaceWithText("old");
    dialogs.callbacks[0]({target});

    const auto written = bytesOf(target);
    // Each LF becomes CRLF and the character is written as UTF-8; sizeof minus one leaves out the
    // literal's closing zero byte.
    const char expected[] = "{\r\n  \"a\": \"\xc3\xa9\"\r\n}\r\n";
    EXPECT_EQ(written, juce::MemoryBlock(expected, sizeof(expected) - 1));
    // A finished export sends no reply to the page.
    EXPECT_TRUE(sent.empty());
}

TEST_F(PageFiles, CancelledOrRefusedExportWritesNothing)
{
    send(R"({"t": "export", "text": "x", "name": "a.json"})");
    ASSERT_EQ(dialogs.callbacks.size(), 1u);
    // An empty choice and a default File both count as no file chosen, and neither leaves a JSON
    // file behind.
    dialogs.callbacks[0]({});
    dialogs.callbacks[0]({juce::File()});
    EXPECT_EQ(home.findChildFiles(juce::File::findFiles, true, "*.json").size(), 0);

    // A text too large to import again opens no dialog.
    bridge->onMessage(message({{"t", "export"},
                               {"text", juce::String::repeatedString("a", (int)maxPresetFileBytes + 1)},
                               {"name", "big.json"}}));
    // Text of exactly maxPresetFileBytes is the largest that import accepts, as the import test
    // shows, so one byte more is the first size refused here.
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

TEST_F(PageFiles, ExportSuggestsOnlyALegalFileName)
{
    struct Case
    {
        juce::String suggested, expected;
    };
    // Each pair shows a rule of legalPresetFileName: folder parts go with either kind of slash,
    // dots and spaces around the name go, control characters are removed, ".json" is added when
    // missing, 300 characters are cut to 200 before the extension, and a name left empty becomes
    // preset.quorlith.json.
    const Case cases[] = {
        {"Bell.quorlith.json", "Bell.quorlith.json"},
        {"Bank", "Bank.json"},
        {"../../.bashrc", "bashrc.json"},
        {"/etc/passwd.json", "passwd.json"},
        {"a/b\\c.json", "c.json"},
        {"..", "preset.quorlith.json"},
        {".json", "preset.quorlith.json"},
        {"", "preset.quorlith.json"},
        {"x/", "preset.quorlith.json"},
        {juce::String("Te\x01st\n\x7f.json"), "Test.json"},
        {" . name .json", "name.json"},
        {juce::String::repeatedString("n", 300) + ".json", juce::String::repeatedString("n", 200) + ".json"},
    };
    for (const auto& c : cases)
    {
        // Labels a failure with its input, since all cases share one check.
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(legalPresetFileName(c.suggested), c.expected);
    }
}

TEST_F(PageFiles, ImportSendsOneMessagePerChosenFileInOrder)
{
    // Import sends no name, so the dialog starts at the Documents folder itself.
    send(R"({"t": "import"})");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const auto& request = dialogs.requests[0];
    EXPECT_EQ(request.title, "Load preset files");
    EXPECT_EQ(request.filePatterns, "*.json");
    EXPECT_EQ(request.flags, 21);
    EXPECT_EQ(request.initialFileOrDirectory, documents());

    const auto first = home.getChildFile("first.json");
    const auto largest = home.getChildFile("largest.json");
    const auto tooLarge = home.getChildFile("too-large.json");
    const auto withMark = home.getChildFile("mark.json");
    first.replaceWithText("[1]");
    // largest holds exactly the limit and tooLarge one byte more, which makes the limit inclusive.
    largest.replaceWithText(juce::String::repeatedString("x", (int)maxPresetFileBytes));
    tooLarge.replaceWithText(juce::String::repeatedString("x", (int)maxPresetFileBytes + 1));
    // Three bytes of UTF-8 byte order mark come before the three bytes of text; the expected "[2]"
    // shows the mark is removed.
    withMark.replaceWithData("\xef\xbb\xbf[2]", 6);

    struct Case
    {
        juce::File file;
        juce::String expected;
    };
    // Each chosen file yields one message in order, even when it cannot be read: a missing file, a
    // folder, an oversized file and a device that never ends all give empty text, and a repeated
    // file is read again.
    const Case cases[] = {
        {first, "[1]"},
        {home.getChildFile("missing.json"), ""},
        {home, ""},
        {tooLarge, ""},
        {largest, juce::String::repeatedString("x", (int)maxPresetFileBytes)},
        {juce::File("/dev/zero"), ""},
        {withMark, "[2]"},
        {first, "[1]"},
    };
    juce::Array<juce::File> chosen;
    for (const auto& c : cases)
        chosen.add(c.file);
    dialogs.callbacks[0](chosen);

    // Equal sizes show that no file was skipped or merged with another.
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE(cases[i].file.getFullPathName());
        EXPECT_EQ(sent[i]["t"].toString(), "imported");
        EXPECT_EQ(sent[i]["text"].toString(), cases[i].expected);
    }
}

TEST_F(PageFiles, CancelledImportOrClosedEditorSendsNothing)
{
    const auto file = home.getChildFile("p.json");
    file.replaceWithText("[]");

    send(R"({"t": "import"})");
    dialogs.callbacks[0]({});
    EXPECT_TRUE(sent.empty());

    send(R"({"t": "import"})");
    // Copying the callback keeps it callable after the bridge that made it is destroyed, as when a
    // dialog closes after the editor.
    auto lateCallback = dialogs.callbacks[1];
    bridge.reset();
    // Three readable files would normally give three messages; none arrive once the bridge is
    // gone.
    lateCallback({file, file, file});
    EXPECT_TRUE(sent.empty());
}

// A manual that cannot be written or opened is reported to the page, with the
// file's path when the file is there.
TEST_F(PageFiles, ManualIsWrittenAndOpenedOnlyWhenTheWriteSucceeds)
{
    // The size passed is sizeof minus one, so the closing zero byte is never written.
    const char page[] = "<!doctype html><title>Manual</title>\n";
    const auto folder = home.getChildFile("private");
    folder.createDirectory();
    const auto target = folder.getChildFile(ManualFile::fileName);
    // A plain file here means no path beneath it can be created, which makes the write case fail.
    const auto blocker = home.getChildFile("a-file");
    blocker.replaceWithText("x");

    struct Case
    {
        const char* name;
        ManualFile manual;
        bool opened;
    };
    const Case cases[] = {
        {"written", {page, sizeof(page) - 1, target}, true},
        {"written again", {page, sizeof(page) - 1, target}, true},
        {"no manual in the build", {nullptr, 0, target}, false},
        {"no private folder", {page, sizeof(page) - 1, juce::File()}, false},
        {"write fails", {page, sizeof(page) - 1, blocker.getChildFile("m.html")}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        launcher.opened.clear();
        launcher.failed.clear();
        // Each case starts with no manual on disk, so the byte check can only pass on this case's
        // own write.
        target.deleteFile();
        // A fresh bridge for each case, whose manual source returns that case's ManualFile.
        bridge = makeBridge([&] { return c.manual; });
        send(R"({"t": "manual"})");

        ASSERT_EQ(launcher.opened.size(), c.opened ? 1 : 0);
        if (c.opened)
        {
            EXPECT_EQ(launcher.opened[0], target);
            EXPECT_EQ(bytesOf(target), juce::MemoryBlock(page, sizeof(page) - 1));
            EXPECT_TRUE(sent.empty());
            launcher.failed[0](); // the browser did not start
        }
        // Every case ends in exactly one manualFailed: at once with an empty path when nothing was
        // opened, or after the launcher reports failure, carrying the written file's path.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["t"].toString(), "manualFailed");
        EXPECT_EQ(sent[0]["path"].toString(), c.opened ? target.getFullPathName() : juce::String());
        sent.clear();
    }

    // A failure reported after the editor has gone reaches nobody.
    bridge = makeBridge([&] { return cases[0].manual; });
    // failed.back() below is the failure hook from this launch; calling it after reset must not
    // reach the destroyed bridge.
    send(R"({"t": "manual"})");
    bridge.reset();
    launcher.failed.back()();
    EXPECT_TRUE(sent.empty());
}

TEST_F(PageFiles, EmbeddedManualGoesToThePrivateFolder)
{
    // The manual built into the program must have a target inside home's .cache folder, with the
    // plug-in's name two folder levels up.
    const auto manual = ManualFile::embedded();
    ASSERT_NE(manual.target, juce::File());
    EXPECT_EQ(manual.target.getFileName(), "Quorlith Instruments One - Manual.html");
    EXPECT_TRUE(manual.target.isAChildOf(home.getChildFile(".cache")));
    EXPECT_EQ(manual.target.getParentDirectory().getParentDirectory().getFileName(),
              "Quorlith Instruments One");
}
