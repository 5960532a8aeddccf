/*
 * Checks CFolder, which writes a temporary file inside an opened directory and then renames it
 * onto an entry. The entry's name is matched ignoring case, a GBK name is converted to UTF-8, and
 * a link is replaced itself rather than its target. OpenChild opens or creates a subfolder,
 * refuses links and files, and reports through isLink which of the two it found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/Folder.h"
#include "testing/TempDir.h"

using platform::CFolder;

namespace {

// Creates a temporary file in the folder, writes all of content to it and closes it. It fails on a
// short write or a failed close, and once the descriptor exists it is closed either way.
bool WriteTemporary(CFolder& folder, const std::string& content, std::string& temporary) {
    int fd = folder.CreateTemporary(temporary);
    if (fd < 0) return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return close(fd) == 0 && ok;
}

}  // namespace

TEST(FolderTest, ReplacesEntriesThroughTheHandle) {
    TempDir dir;
    dir.Write("Existing.TXT", "old");
    dir.Write("outside", "keep");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "link").c_str()), 0);
    CFolder folder;
    ASSERT_TRUE(folder.Open(dir.path().c_str()));

    std::string temporary;
    ASSERT_TRUE(WriteTemporary(folder, "new", temporary));
    ASSERT_TRUE(folder.Replace(temporary, "existing.txt"));  // matched ignoring case
    EXPECT_EQ(dir.Read("Existing.TXT"), "new");
    // The entry keeps its name on disk, and no second file appears under the lower-case name.
    EXPECT_FALSE(dir.Exists("existing.txt"));

    ASSERT_TRUE(WriteTemporary(folder, "fresh", temporary));
    ASSERT_TRUE(folder.Replace(temporary, "\xB5\xD8.txt"));  // GBK name, stored as UTF-8
    EXPECT_EQ(dir.Read("\xE5\x9C\xB0.txt"), "fresh");

    ASSERT_TRUE(WriteTemporary(folder, "replaced", temporary));
    ASSERT_TRUE(folder.Replace(temporary, "link"));  // the link itself is replaced
    EXPECT_EQ(dir.Read("outside"), "keep");
    EXPECT_EQ(dir.Read("link"), "replaced");

    ASSERT_TRUE(WriteTemporary(folder, "dropped", temporary));
    // Remove deletes an unused temporary file by its name.
    folder.Remove(temporary);
    EXPECT_FALSE(dir.Exists(temporary));
}

TEST(FolderTest, OpensSubfoldersWithoutFollowingLinks) {
    TempDir dir;
    mkdir((dir / "Sub").c_str(), 0755);
    mkdir((dir / "target").c_str(), 0755);
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "linked").c_str()), 0);
    dir.Write("file", "x");
    CFolder root;
    ASSERT_TRUE(root.Open(dir.path().c_str()));

    CFolder sub, created, linked, file;
    bool isLink = false;
    // OpenChild matches sub to Sub, creates made when nothing matches, and refuses both the link
    // and the plain file.
    ASSERT_TRUE(sub.OpenChild(root, "sub", &isLink));  // existing, other case
    EXPECT_FALSE(isLink);
    ASSERT_TRUE(created.OpenChild(root, "made", &isLink));
    EXPECT_TRUE(dir.Exists("made"));
    EXPECT_FALSE(linked.OpenChild(root, "linked", &isLink));
    EXPECT_TRUE(isLink);
    EXPECT_FALSE(file.OpenChild(root, "file", &isLink));
    EXPECT_FALSE(isLink);

    std::string temporary;
    ASSERT_TRUE(WriteTemporary(sub, "inner", temporary));
    ASSERT_TRUE(sub.Replace(temporary, "a"));
    EXPECT_EQ(dir.Read("Sub/a"), "inner");
}
