/*
 * Checks that IsSymbolicLink is true only for symbolic links, whether the link is dangling, has a
 * trailing slash, or is named by a backslash engine path in another letter case. It is false for a
 * plain file, a folder, a missing path, null and an empty string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/Link.h"
#include "testing/TempDir.h"

using platform::IsSymbolicLink;

TEST(LinkTest, TellsLinksFromFilesAndFolders) {
    TempDir dir;
    dir.Write("file", "x");
    mkdir((dir / "folder").c_str(), 0755);
    ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "ToFolder").c_str()), 0);
    ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);

    EXPECT_FALSE(IsSymbolicLink((dir / "file").c_str()));
    EXPECT_FALSE(IsSymbolicLink((dir / "folder").c_str()));
    EXPECT_FALSE(IsSymbolicLink((dir / "missing").c_str()));
    EXPECT_FALSE(IsSymbolicLink(nullptr));
    EXPECT_FALSE(IsSymbolicLink(""));
    EXPECT_TRUE(IsSymbolicLink((dir / "ToFolder").c_str()));
    EXPECT_TRUE(IsSymbolicLink((dir / "ToFolder/").c_str()));
    EXPECT_TRUE(IsSymbolicLink((dir.path() + "\\tofolder").c_str()));  // engine path, other case
    EXPECT_TRUE(IsSymbolicLink((dir / "dangling").c_str()));
}
