/*
 * Drives the installer that runs when the stream manager is created. Update packages in DnFile,
 * each with a marker of the same name under Data/DlTemp, are applied, and then both the package
 * and its marker are deleted. The tests build packages either through CQar or record by record
 * through rawqar, create the manager, and then check the results by reopening target packages with
 * ReadPackaged or by reading loose files from the temp folder. The cases cover the package tag
 * (188 and 0 apply, 5 deletes unapplied), failures that keep the update for the next start,
 * non-package targets, oversized entries, GBK names and nesting depth.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "package/Qar.h"
#include "platform/win/Debug.h"
#include "support/RawPackage.h"
#include "testing/ClientFolder.h"

namespace {

// Holds one ClientFolder per test; client.Create runs the installer, so every package and marker
// must be in place before it is called.
class UpdateInstallerTest : public ::testing::Test {
protected:
    // An update package in QuayArdent\DnFile with its marker in Data\DlTemp.
    void MakeUpdate(const std::string& name, uint32_t tag, const std::map<std::string, std::string>& files) {
        std::filesystem::create_directories(client.Path("DnFile"));
        CQar qar;
        ASSERT_TRUE(qar.Create(client.Path("DnFile/" + name).c_str(), 4096, false));
        for (const auto& [path, content] : files) {
            ASSERT_NE(qar.AddFileFromMemory(path.c_str(), content.data(), static_cast<uint32_t>(content.size()), false,
                                            false, false),
                      nullptr);
        }
        // The tag decides what the installer does with the package; it is set after all entries
        // are added and before Close.
        ASSERT_TRUE(qar.SetPackageTag(tag));
        qar.Close();
        // The marker is written empty; every marker in these tests is empty.
        client.temp.Write("Data/DlTemp/" + name, "");
    }

    // Returns the entry's bytes. It returns "(no package)" when the package cannot be opened, and
    // "(missing)" when the path is absent or its entry cannot be opened, so tests can compare the
    // result with EXPECT_EQ directly.
    std::string ReadPackaged(const std::string& package, const std::string& path) {
        CQar qar;
        if (!qar.Open(client.Path(package).c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) return "(no package)";
        QarLink* link = qar.FindFile(path.c_str());
        if (!link || !qar.OpenEntry(link->location, 0)) return "(missing)";
        // Sized from the stored size, then shrunk to what ReadEntry returned; a negative return is
        // clamped to 0 so resize never gets a huge size_t.
        std::string data(link->location->storedSize, '\0');
        data.resize(static_cast<size_t>(std::max(0, qar.ReadEntry(data.data(), static_cast<uint32_t>(data.size()), 0))));
        return data;
    }

    ClientFolder client;
};

TEST_F(UpdateInstallerTest, TaggedUpdatesAreAppliedAndDeleted) {
    client.MakePackage("Data/Texture1.qar", {{"old.tex", "old"}});
    // An entry whose first component names a .qar is merged into that package under Data, which is
    // created if absent (Data2.qar). Every other entry, such as music\x\1.ogg and patch.txt,
    // becomes a loose file below the base folder.
    MakeUpdate("up1.qar", 188,
               {{"Texture1.qar\\items\\a.tex", "new a"}, {"Data2.qar\\m.map", "map"}, {"music\\x\\1.ogg", "ogg"},
                {"patch.txt", "patch"}});
    MakeUpdate("up2.qar", 0, {{"readme.txt", "tag zero"}});
    client.Create();

    EXPECT_EQ(ReadPackaged("Data/Texture1.qar", "items\\a.tex"), "new a");
    // old.tex survives next to the new entry, so an update merges into the package rather than
    // replacing it.
    EXPECT_EQ(ReadPackaged("Data/Texture1.qar", "old.tex"), "old");
    EXPECT_EQ(ReadPackaged("Data/Data2.qar", "m.map"), "map");  // created
    EXPECT_EQ(client.temp.Read("music/x/1.ogg"), "ogg");
    EXPECT_EQ(client.temp.Read("patch.txt"), "patch");
    EXPECT_EQ(client.temp.Read("readme.txt"), "tag zero");
    // Once an update is applied, both the package in DnFile and its marker are removed.
    for (const char* name : {"up1.qar", "up2.qar"}) {
        EXPECT_FALSE(client.Exists(std::string("DnFile/") + name)) << name;
        EXPECT_FALSE(client.temp.Exists(std::string("Data/DlTemp/") + name)) << name;
    }
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

// Tag 5 is neither 188 nor 0, so the package and marker are deleted but nothing is installed.
TEST_F(UpdateInstallerTest, OtherTagsAreDeletedUnapplied) {
    MakeUpdate("up.qar", 5, {{"patch.txt", "patch"}});
    client.Create();
    EXPECT_FALSE(client.temp.Exists("patch.txt"));
    EXPECT_FALSE(client.Exists("DnFile/up.qar"));
    EXPECT_FALSE(client.temp.Exists("Data/DlTemp/up.qar"));
}

TEST_F(UpdateInstallerTest, FailedUpdatesAreKeptForTheNextStart) {
    // A directory that looks like a package but is not one plain .qar name.
    MakeUpdate("bad.qar", 188, {{"Texture1.qar.bak\\a.tex", "a"}});
    // A marker whose update has not arrived.
    client.temp.Write("Data/DlTemp/late.qar", "");
    // An update that is not a package.
    client.WriteFile("DnFile/junk.qar", "junk");
    client.temp.Write("Data/DlTemp/junk.qar", "");
    client.Create();
    // Refused or unfinished updates keep both their package and their marker for a later start,
    // and the .bak name never becomes a package under Data.
    EXPECT_TRUE(client.Exists("DnFile/bad.qar"));
    EXPECT_TRUE(client.temp.Exists("Data/DlTemp/bad.qar"));
    EXPECT_TRUE(client.temp.Exists("Data/DlTemp/late.qar"));
    EXPECT_TRUE(client.Exists("DnFile/junk.qar"));
    EXPECT_FALSE(client.Exists("Data/Texture1.qar.bak"));
}

TEST_F(UpdateInstallerTest, ATargetThatIsNotAPackageIsNeverOverwritten) {
    // A non-package file at the merge target makes the update fail: the file keeps its bytes and
    // the update stays in DnFile.
    client.WriteFile("Data/Texture1.qar", "user data");
    MakeUpdate("up.qar", 188, {{"Texture1.qar\\a.tex", "a"}});
    client.Create();
    EXPECT_EQ(client.ReadFile("Data/Texture1.qar"), "user data");
    EXPECT_TRUE(client.Exists("DnFile/up.qar"));
}

TEST_F(UpdateInstallerTest, SkippedWhenTheHostSaysSoOrHasNoFolder) {
    MakeUpdate("up.qar", 188, {{"patch.txt", "patch"}});
    client.host.skipPendingDownloads = true;
    client.Create();
    client.Destroy();
    EXPECT_TRUE(client.Exists("DnFile/up.qar"));

    client.host.skipPendingDownloads = false;
    // With an empty client folder there is no base to install into, so the update is left in place
    // and nothing is written.
    client.host.clientFolder = "";
    client.Create();
    client.Destroy();
    EXPECT_TRUE(client.Exists("DnFile/up.qar"));
    EXPECT_FALSE(client.temp.Exists("patch.txt"));

    // The client folder's parent is the base: with the folder set it applies.
    client.host.clientFolder = client.Root();
    client.Create();
    EXPECT_EQ(client.temp.Read("patch.txt"), "patch");
}

// rawqar writes the package records directly, so an entry can claim far more bytes than the file
// holds; the target must keep its size and contents, and the bad entry must not appear.
TEST_F(UpdateInstallerTest, AnEntryClaimingMoreThanItsFileNeverGrowsTheTarget) {
    client.MakePackage("Data/Texture1.qar", {{"old.tex", "old"}});
    const auto size = std::filesystem::file_size(client.Path("Data/Texture1.qar"));
    // 472 bytes: one entry that claims 0xFFFFFFFF stored bytes.
    std::filesystem::create_directories(client.Path("DnFile"));
    ASSERT_TRUE(rawqar::Write(client.Path("DnFile/up.qar"),
                              {{1, 1, 0, "Root", QAR_DIRECTORY, 0},
                               {2, 1, 0, "Texture1.qar", QAR_DIRECTORY, 0},
                               {0, 0xFFFFFFFFu, KeyOf("Texture1.qar\\a.tex"), "a.tex", QAR_FILE, 0}},
                              1, "tiny", 188));
    // The 472-byte file confirms that the package really is far smaller than the 0xFFFFFFFF bytes
    // its entry claims.
    ASSERT_EQ(std::filesystem::file_size(client.Path("DnFile/up.qar")), 472u);
    client.temp.Write("Data/DlTemp/up.qar", "");
    client.Create();
    // An unchanged size means no bytes were appended for the oversized entry.
    EXPECT_EQ(std::filesystem::file_size(client.Path("Data/Texture1.qar")), size);
    EXPECT_EQ(ReadPackaged("Data/Texture1.qar", "old.tex"), "old");
    EXPECT_EQ(ReadPackaged("Data/Texture1.qar", "a.tex"), "(missing)");
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

TEST_F(UpdateInstallerTest, GbkNamesWithA5CTrailByteAreInstalled) {
    // 81 5C is one GBK character (UTF-8 E4 B9 97 on disk).
    const std::string name = "\x81\x5C";
    std::filesystem::create_directories(client.Path("DnFile"));
    // 3 + 125 = 128 bytes precede "ogg", and the reads expect "top" and "ogg" alone, so the zero
    // padding belongs to neither entry.
    ASSERT_TRUE(rawqar::Write(client.Path("DnFile/up.qar"),
                              {{1, 2, 0, "Root", QAR_DIRECTORY, 0},
                               {3, 1, 0, "music", QAR_DIRECTORY, 0},
                               {0, 3, KeyOf(name + ".txt"), name + ".txt", QAR_FILE, 0},
                               {1, 3, KeyOf("music\\" + name + ".ogg"), name + ".ogg", QAR_FILE, 0}},
                              2, "top" + std::string(125, '\0') + "ogg", 188));
    client.temp.Write("Data/DlTemp/up.qar", "");
    client.Create();
    // The 0x5C trail byte is not taken as a separator: the files land directly in the base folder
    // and in music, not in a subfolder.
    EXPECT_EQ(client.temp.Read("\xE4\xB9\x97.txt"), "top");
    EXPECT_EQ(client.temp.Read("music/\xE4\xB9\x97.ogg"), "ogg");
    EXPECT_FALSE(client.Exists("DnFile/up.qar"));
    EXPECT_FALSE(client.temp.Exists("Data/DlTemp/up.qar"));
}

TEST_F(UpdateInstallerTest, UpdatesNestedTooDeeplyAreRefusedAndDeleted) {
    // 128 levels of directories below the root are accepted, one more is not;
    // a chain of 20,000 is refused as quickly as any.
    std::filesystem::create_directories(client.Path("DnFile"));
    std::string deepest;
    // 127 "d\" prefixes plus the file; together with the Texture1.qar directory itself, this makes
    // the 128 levels that fits.qar declares.
    for (int k = 1; k < 128; ++k) deepest += "d\\";
    deepest += "f.txt";
    ASSERT_TRUE(rawqar::WriteChain(client.Path("DnFile/fits.qar"), 128, "Texture1.qar", "d", 188));
    ASSERT_TRUE(rawqar::WriteChain(client.Path("DnFile/over.qar"), 129, "Texture2.qar", "d", 188));
    ASSERT_TRUE(rawqar::WriteChain(client.Path("DnFile/chain.qar"), 20000, "Texture3.qar", "d", 188));
    ASSERT_TRUE(rawqar::WriteChain(client.Path("DnFile/loose.qar"), 100, "music", "d", 188));
    for (const char* name : {"fits.qar", "over.qar", "chain.qar", "loose.qar"})
        client.temp.Write(std::string("Data/DlTemp/") + name, "");
    std::vector<std::string> debug;
    // Installer diagnostics go to the debug output and are captured here to count refusals; the
    // hook is cleared right after Create, before the captured vector goes out of scope.
    platform::SetDebugOutputHook([&](const std::string& text) { debug.push_back(text); });
    client.Create();
    platform::SetDebugOutputHook(nullptr);

    EXPECT_EQ(ReadPackaged("Data/Texture1.qar", deepest), "deep");
    std::string loose = "music/";
    for (int k = 1; k < 100; ++k) loose += "d/";
    EXPECT_EQ(client.temp.Read(loose + "f.txt"), "deep");
    for (const char* name : {"fits.qar", "over.qar", "chain.qar", "loose.qar"}) {
        EXPECT_FALSE(client.Exists(std::string("DnFile/") + name)) << name;
        EXPECT_FALSE(client.temp.Exists(std::string("Data/DlTemp/") + name)) << name;
    }
    // Refused packages create no target under Data.
    EXPECT_FALSE(client.Exists("Data/Texture2.qar"));
    EXPECT_FALSE(client.Exists("Data/Texture3.qar"));
    int refused = 0;
    for (const std::string& text : debug) refused += text.find("more than 128 directories deep") != std::string::npos;
    // Exactly two refusals, from over.qar and chain.qar; both are still deleted along with their
    // markers.
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

}  // namespace
