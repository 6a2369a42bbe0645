// Whole-file writes: the old file survives every failure, a symbolic link
// stays a link, a read-only file is not replaced.

#include "SafeFileWrite.h"
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qor;

namespace
{

struct Folder
{
    Folder()
    {
        // The unique temporary name is used as a path and then made a directory, so each Folder is
        // an empty tree of its own.
        root = juce::File::createTempFile("qor-write");
        root.createDirectory();
    }
    // Deleting recursively removes whatever a case built, so nothing carries over into the next
    // case or test.
    ~Folder() { root.deleteRecursively(); }
    juce::File root;
};

// A relative target is resolved from the link's own folder, not the working directory. ASSERT_EQ
// here returns only from this helper, so the calling test goes on after a failed link.
void link(const juce::String& target, const juce::File& at)
{
    ASSERT_EQ(::symlink(target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
}

// lstat looks at the link itself without following it, so a dangling or looping link still counts
// as a link; a path that does not exist gives false.
bool isLink(const juce::File& f)
{
    struct stat info = {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

// stat follows links, so this reports the mode of the file a link leads to. The mask keeps the
// permission, setuid, setgid and sticky bits; a path stat cannot reach gives 0 because info starts
// zeroed.
mode_t modeOf(const juce::File& f)
{
    struct stat info = {};
    ::stat(f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

// Every file in the folder tree, hidden ones included (a temporary left behind shows here).
juce::StringArray filesIn(const juce::File& folder)
{
    // The first pass skips hidden files and the second finds only names starting with a dot, so
    // together they list every file once. Folders are not listed, which is why "a folder of its
    // name" expects an empty list.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, true))
        names.add(f.getRelativePathFrom(folder));
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, ".*"))
        names.addIfNotAlreadyThere(f.getRelativePathFrom(folder));
    // Sorting makes the result independent of directory order, so it can be compared with the
    // sorted expected lists.
    names.sort(false);
    return names;
}

} // namespace

TEST(SafeFileWrite, LineEndsBecomeCrLf)
{
    // Only a bare LF gains a CR: in "a\nb\r\nc\rd\n\n" the CRLF after b stays as it is, the lone
    // CR after c is kept, and each of the two final LFs becomes CRLF.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a", "a"},
        {"\n", "\r\n"},
        {"a\nb\r\nc\rd\n\n", "a\r\nb\r\nc\rd\r\n\r\n"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(withCrLfLineEnds(text), juce::String(expected)) << text;
}

TEST(SafeFileWrite, EachKindOfTargetIsWrittenOrLeftAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<void(const juce::File& root)> prepare; // the target is root/dir/file.json
        FileWriteError expected;
        const char* written;     // the file that holds "new" afterwards, relative to root ("" none)
        juce::StringArray files; // every file afterwards
        // Cases marked this way are skipped when the effective user id is 0.
        bool rootOnly = false;   // permissions that root ignores
    };
    const auto dir = [](const juce::File& root) { root.getChildFile("dir").createDirectory(); };
    const auto old = [](const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("old");
    };
    const Case cases[] = {
        {"a new file", dir, FileWriteError::none, "dir/file.json", {"dir/file.json"}},
        {"an old file",
         [&](auto& r) { old(r.getChildFile("dir/file.json")); },
         FileWriteError::none,
         "dir/file.json",
         {"dir/file.json"}},
        {"a read-only file",
         [&](auto& r)
         {
             old(r.getChildFile("dir/file.json"));
             // The expected error is readOnly, and the file must still read "old" afterwards.
             r.getChildFile("dir/file.json").setReadOnly(true);
         },
         FileWriteError::readOnly,
         "",
         {"dir/file.json"}},
        {"a folder of its name",
         [](auto& r) { r.getChildFile("dir/file.json").createDirectory(); },
         FileWriteError::notAFile,
         "",
         {}},
        {"no folder", [](auto&) {}, FileWriteError::folder, "", {}},
        {"a link to a file elsewhere",
         [&](auto& r)
         {
             dir(r);
             old(r.getChildFile("dotfiles/presets.json"));
             // From dir, "../dotfiles/presets.json" reaches root/dotfiles/presets.json. The write
             // must land there while dir/file.json stays a link.
             link("../dotfiles/presets.json", r.getChildFile("dir/file.json"));
         },
         FileWriteError::none,
         "dotfiles/presets.json",
         {"dir/file.json", "dotfiles/presets.json"}},
        {"a chain of links",
         [&](auto& r)
         {
             dir(r);
             old(r.getChildFile("dotfiles/presets.json"));
             // The middle link has an absolute target and the first a relative one, so the chain
             // mixes both forms.
             link(r.getChildFile("dotfiles/presets.json").getFullPathName(), r.getChildFile("dotfiles/link"));
             link("../dotfiles/link", r.getChildFile("dir/file.json"));
         },
         FileWriteError::none,
         "dotfiles/presets.json",
         {"dir/file.json", "dotfiles/link", "dotfiles/presets.json"}},
        {"a link to a file not yet made",
         [&](auto& r)
         {
             dir(r);
             r.getChildFile("dotfiles").createDirectory();
             // dotfiles exists but presets.json does not, so the write is expected to create the
             // file the link names.
             link("../dotfiles/presets.json", r.getChildFile("dir/file.json"));
         },
         FileWriteError::none,
         "dotfiles/presets.json",
         {"dir/file.json", "dotfiles/presets.json"}},
        {"a loop of links",
         [&](auto& r)
         {
             dir(r);
             link("other", r.getChildFile("dir/file.json"));
             // file.json leads to other, and other leads back to file.json. The write must fail
             // and leave both links in place.
             link("file.json", r.getChildFile("dir/other"));
         },
         FileWriteError::failed,
         "",
         {"dir/file.json", "dir/other"}},
        {"a folder that cannot be written",
         [&](auto& r)
         {
             old(r.getChildFile("dir/file.json"));
             // A read-only folder should give the folder error while the old file survives.
             r.getChildFile("dir").setReadOnly(true);
         },
         FileWriteError::folder,
         "",
         {"dir/file.json"},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && ::geteuid() == 0)
            continue;
        Folder folder;
        c.prepare(folder.root);
        const auto target = folder.root.getChildFile("dir/file.json");
        // Recorded before the write so that the check below proves the write neither replaced a
        // link nor made one.
        const bool wasLink = isLink(target);

        EXPECT_EQ(writeDataFile(target, "new", 3), c.expected);

        // When nothing is expected to be written, the target is checked only if it still exists as
        // a file. This skips, for example, "no folder" and "a folder of its name".
        if (juce::String(c.written).isNotEmpty())
        {
            EXPECT_EQ(folder.root.getChildFile(c.written).loadFileAsString(), "new");
        }
        else if (target.existsAsFile())
        {
            EXPECT_EQ(target.loadFileAsString(), "old");
        }
        EXPECT_EQ(isLink(target), wasLink);
        EXPECT_EQ(filesIn(folder.root), c.files); // no temporary left
        // Writability is restored before the Folder goes out of scope so that its recursive delete
        // can empty dir after the read-only-folder case.
        folder.root.getChildFile("dir").setReadOnly(false);
    }
}

TEST(SafeFileWrite, AReplacedFileKeepsItsPermissions)
{
    Folder folder;
    const auto target = folder.root.getChildFile("private.json");
    target.replaceWithText("old");
    ::chmod(target.getFullPathName().toRawUTF8(), 0600);
    ASSERT_EQ(writeDataFile(target, "new", 3), FileWriteError::none);
    // modeOf masks to 07777, so 0600 is compared exactly, with the type bits removed.
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(target.loadFileAsString(), "new");
}

TEST(SafeFileWrite, AFullDiskLeavesTheOldFileAndNoTemporary)
{
    Folder folder;
    const auto target = folder.root.getChildFile("file.json");
    target.replaceWithText("old");
    const juce::String big = juce::String::repeatedString("x", 4096);
    {
        // The limit lives only inside this block, so the reading and listing below run after it
        // has been destroyed.
        FileSizeLimit full(64);
        EXPECT_EQ(writeDataFile(target, big.toRawUTF8(), 4096), FileWriteError::full);
    }
    EXPECT_EQ(target.loadFileAsString(), "old");
    // Because hidden names are listed too, this also shows that no temporary file was left beside
    // file.json.
    EXPECT_EQ(filesIn(folder.root), juce::StringArray{"file.json"});
}
