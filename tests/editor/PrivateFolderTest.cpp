/*
 * Tests the helpers for owner-only folders. makePrivateFolder creates a folder, or narrows an
 * existing one, to mode 0700 and refuses a file, a link and an empty path. getPrivateCacheFolder
 * builds a named folder under XDG_CACHE_HOME and makes both it and its parent private. Each test
 * works inside its own temporary root.
 */
#include "PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

int modeOf(const juce::File& f)
{
    struct stat st = {};
    // lstat reads a link itself rather than what it points to; only the permission bits are kept,
    // and -1 means the path could not be read.
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

struct PrivateFolderFixture : ::testing::Test
{
    // getNonexistentChildFile picks an unused name, so each run gets its own root, and TearDown
    // removes it with everything inside.
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("qor-private-folder", "");
    void SetUp() override { ASSERT_TRUE(root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }
};

TEST_F(PrivateFolderFixture, CreatesOrTightensToOwnerOnlyAndRefusesWhatIsNotAFolder)
{
    const auto fresh = root.getChildFile("fresh");
    EXPECT_TRUE(qor::makePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700);

    const auto open = root.getChildFile("open");
    // The chmod that follows sets 0777 even if the process umask removed bits when the folder was
    // made.
    ASSERT_EQ(::mkdir(open.getFullPathName().toRawUTF8(), 0777), 0);
    ::chmod(open.getFullPathName().toRawUTF8(), 0777);
    EXPECT_TRUE(qor::makePrivateFolder(open));
    EXPECT_EQ(modeOf(open), 0700);

    const auto file = root.getChildFile("file");
    ASSERT_TRUE(file.replaceWithText("x"));
    EXPECT_FALSE(qor::makePrivateFolder(file));

    // A link to a folder is refused, and the folder it points to is left alone.
    const auto target = root.getChildFile("target");
    ASSERT_EQ(::mkdir(target.getFullPathName().toRawUTF8(), 0755), 0);
    const auto link = root.getChildFile("link");
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(qor::makePrivateFolder(link));
    EXPECT_EQ(modeOf(target), 0755);

    EXPECT_FALSE(qor::makePrivateFolder(juce::File()));
}

TEST_F(PrivateFolderFixture, PlacesTheCacheFolderUnderXdgCacheHome)
{
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied into a string because the pointer from getenv may not stay valid once setenv changes
    // the variable.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_CACHE_HOME", root.getFullPathName().toRawUTF8(), 1);

    const auto folder = qor::getPrivateCacheFolder("QuorlithInstrumentsOne.webview");
    EXPECT_EQ(folder,
              root.getChildFile("Quorlith Instruments One").getChildFile("QuorlithInstrumentsOne.webview"));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder.getParentDirectory()), 0700);

    // A name that is empty, a dot entry or contains a slash gives an empty File instead of a
    // folder.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(qor::getPrivateCacheFolder(bad), juce::File()) << bad;

    // Restoring the variable, or removing it if it was unset, keeps later tests from seeing this
    // root.
    if (saved != nullptr)
        ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
