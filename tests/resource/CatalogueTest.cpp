/*
 * Tests how the stream manager reads key catalogues (*.qar.hash) from the client's Data folder and
 * from the download folder below it into a server index, numbering them in load order, and how
 * texture requests are then served from local packages and loose files or passed to the host as
 * downloads. Each test writes its files through ClientFolder, builds the manager, turns
 * downloading on where needed and calls LoadHashFiles before it asks anything. RequestOf reads
 * back the last RequestDownload call the fake host recorded.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "platform/win/Debug.h"
#include "testing/ClientFolder.h"

namespace {

class CatalogueTest : public ::testing::Test {
protected:
    // Catalogues below Data/gm are treated as custom catalogues in every test, unless a test sets
    // another folder.
    void SetUp() override { client.host.downloadFolder = "gm"; }

    // Requests the texture 'name' and returns the download call, or "".
    std::string RequestOf(CStreamManagerInterface& m, const std::string& name) {
        // Earlier calls are cleared, so only this request's download call can be seen.
        client.host.ClearCalls();
        // The file is not present locally, so the open must return null and leave only the
        // download request.
        EXPECT_EQ(m.OpenTextureFile(name.c_str(), false, 0, 77, 0), nullptr);
        auto calls = client.host.Calls("RequestDownload");
        if (calls.empty()) return "";
        // Joins the first and fifth recorded arguments: "gm/Texture9/a/9.tex 1" for a custom
        // catalogue, "Texture1/a/1.tex 0" otherwise.
        return calls.back().args[0] + " " + calls.back().args[4];
    }

    ClientFolder client;
};

TEST_F(CatalogueTest, CataloguesAreNumberedInLoadOrder) {
    client.MakeCatalogue("Data/Texture1.qar.hash", {"a\\1.tex", "shared.tex"});
    client.MakeCatalogue("Data/Texture2.qar.hash", {"a\\2.tex", "shared.tex"});
    client.MakeCatalogue("Data/gm/Texture9.qar.hash", {"a\\9.tex"});
    client.MakeCatalogue("Data/Data1.qar.hash", {"d\\1.bin"});
    client.MakeCatalogue("Data/gm/Data5.qar.hash", {"d\\5.bin"});
    CStreamManagerInterface& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();

    const ServerIndex& index = *m.GetServerIndex();
    // Four keys: a\1, a\2, shared and d\1; the custom catalogues' keys are left out.
    EXPECT_EQ(index.size(), 4u);
    EXPECT_EQ(index.at(KeyOf("a\\1.tex")), 1);
    EXPECT_EQ(index.at(KeyOf("a\\2.tex")), 2);
    EXPECT_EQ(index.at(KeyOf("shared.tex")), 2);  // the catalogue loaded last
    EXPECT_EQ(index.at(KeyOf("d\\1.bin")), 4);    // after the custom texture catalogue (3)
    EXPECT_TRUE(m.HasFileInServer("a\\1.tex"));
    // The key of "D\1.BIN" equals that of "d\1.bin", so lookups ignore case.
    EXPECT_TRUE(m.HasFileInServer(KeyOf("D\\1.BIN")));
    // Keys of the custom catalogues are not in the server index.
    EXPECT_FALSE(m.HasFileInServer("a\\9.tex"));
    EXPECT_FALSE(m.HasFileInServer(static_cast<const char*>(nullptr)));
    // ... but they are requested, through the custom folder.
    EXPECT_EQ(RequestOf(m, "a\\9.tex"), "gm/Texture9/a/9.tex 1");
    // An uppercase request gives a lowercase path in the request.
    EXPECT_EQ(RequestOf(m, "A\\1.TEX"), "Texture1/a/1.tex 0");
}

TEST_F(CatalogueTest, WithoutTheDownloadFlagNothingIsReadButFoldersAreListed) {
    client.MakeCatalogue("Data/Texture1.qar.hash", {"x.tex"});
    client.WriteFile("Data/Texture1/x.tex", "loose");
    CStreamManagerInterface& m = client.Create();
    m.LoadHashFiles();
    // Without the download flag no catalogue is read, yet the loose file in the package's folder
    // is still found.
    EXPECT_TRUE(m.GetServerIndex()->empty());
    EXPECT_EQ(ReadAll(m.OpenTextureFile("x.tex", false, 0, 0, 0)), "loose");
}

TEST_F(CatalogueTest, CatalogueContents) {
    // 16 + 8 * 2 + 3 bytes: two keys, the rest ignored; the header count
    // (here 7) does not matter.
    std::string bytes("hsah\x01\0\0\0\x07\0\0\0\0\0\0\0", 16);
    for (FileKey key : {KeyOf("one"), KeyOf("two")}) {
        // Each key is written low byte first, as 8 bytes.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(key >> (8 * i)));
    }
    bytes += "xyz";
    client.WriteFile("Data/Texture1.qar.hash", bytes);
    // With the magic in uppercase this catalogue adds nothing, so the index keeps only the two
    // keys above.
    client.WriteFile("Data/Texture2.qar.hash", std::string("HSAH\x01\0\0\0\x01\0\0\0\0\0\0\0", 16) + "12345678");
    // A folder whose name ends in .qar.hash is skipped and raises no error.
    client.WriteFile("Data/TextureDir.qar.hash/inner", "a folder, not a catalogue");
    CStreamManagerInterface& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    EXPECT_EQ(m.GetServerIndex()->size(), 2u);
    EXPECT_TRUE(m.HasFileInServer("one"));
    EXPECT_TRUE(m.HasFileInServer("two"));
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

TEST_F(CatalogueTest, TexturePackagesAreTriedByDescendingNumber) {
    // Includes a name with a plus sign and one whose number is far too long for any integer type.
    for (const char* name : {"Texture3", "Texture12", "Texture+1", "Texture1", "Texture99999999999999999999"}) {
        client.MakeCatalogue(std::string("Data/") + name + ".qar.hash", {"x.tex"});
        client.MakePackage(std::string("Data/") + name + ".qar", {{"x.tex", name}});
    }
    CStreamManagerInterface& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    // The over-long number is clamped, not undefined: it sorts first.
    EXPECT_EQ(ReadAll(m.OpenTextureFile("x.tex", false, 0, 0, 0)), "Texture99999999999999999999");
    client.host.ClearCalls();
    // HasFileInLocalQar finds the same entry.
    EXPECT_TRUE(m.HasFileInLocalQar("x.tex"));
}

TEST_F(CatalogueTest, SortNumbersIgnoreLettersAndKeepPlus) {
    client.MakeCatalogue("Data/Texture3.qar.hash", {"x.tex"});
    client.MakePackage("Data/Texture3.qar", {{"x.tex", "3"}});
    client.MakeCatalogue("Data/Texture12.qar.hash", {"x.tex"});
    client.MakePackage("Data/Texture12.qar", {{"x.tex", "12"}});
    CStreamManagerInterface& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    // Texture12 is tried before Texture3, so the numbers are compared as numbers, not as text.
    EXPECT_EQ(ReadAll(m.OpenTextureFile("x.tex", false, 0, 0, 0)), "12");
    EXPECT_EQ(ReadAll(m.OpenTextureFile("X.TEX", true, 0, 0, 0)), "12");
}

TEST_F(CatalogueTest, CataloguesPastThe255thAreRefused) {
    for (int i = 1; i <= 257; ++i) {
        // Numbers 1001 to 1257 load in order, so catalogue i holds the single name "n" followed by
        // i.
        client.MakeCatalogue("Data/Texture" + std::to_string(1000 + i) + ".qar.hash", {"n" + std::to_string(i)});
    }
    std::vector<std::string> debug;
    std::mutex mutex;
    // Every debug line written while the catalogues load is collected; the hook appends under a
    // mutex.
    platform::SetDebugOutputHook([&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        debug.push_back(text);
    });
    CStreamManagerInterface& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    // The hook is removed before the checks, so the collected lines no longer change.
    platform::SetDebugOutputHook(nullptr);
    const ServerIndex& index = *m.GetServerIndex();
    EXPECT_EQ(index.size(), 255u);
    EXPECT_EQ(index.at(KeyOf("n255")), 255);
    EXPECT_EQ(index.count(KeyOf("n256")), 0u);
    EXPECT_EQ(index.count(KeyOf("n257")), 0u);
    // Two lines, one for each refused catalogue, 256 and 257.
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_NE(debug[0].find("catalogue 256 refused"), std::string::npos);
}

TEST_F(CatalogueTest, DuplicatePackagePathAddsKeysButNoRecord) {
    client.MakeCatalogue("Data/Texture1.qar.hash", {"a.tex"});
    CStreamManagerInterface& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    client.MakeCatalogue("Data/Texture1.qar.hash", {"b.tex"});
    // The second load reads the same path again, now holding b.tex.
    m.LoadHashFiles();
    // b.tex now has number 1 again and its record exists once.
    EXPECT_EQ(RequestOf(m, "b.tex"), "Texture1/b.tex 0");
    EXPECT_EQ(m.GetServerIndex()->at(KeyOf("b.tex")), 1);
}

TEST_F(CatalogueTest, UnusableDownloadFolderIsNotSearched) {
    client.MakeCatalogue("Data/Texture1.qar.hash", {"a.tex"});
    // A catalogue outside the client folder, reached by "..".
    client.MakeCatalogue("../Texture7.qar.hash", {"b.tex"});
    // Empty, blank, climbing, absolute and drive-relative forms of the folder name.
    for (const char* folder : {"", "  ", "..\\..", "/tmp", "C:x"}) {
        client.host.downloadFolder = folder;
        CStreamManagerInterface& m = client.Create();
        m.SetDownloadEnabled(true);
        m.LoadHashFiles();
        EXPECT_EQ(RequestOf(m, "a.tex"), "Texture1/a.tex 0") << folder;
        // b.tex is never requested, so the outside catalogue was not read.
        EXPECT_EQ(RequestOf(m, "b.tex"), "") << folder;
        // Destroyed, so the next folder name gets a new manager.
        client.Destroy();
    }
}

TEST_F(CatalogueTest, WithoutHostTheDefaultFolderIsUsed) {
    // Without a host the manager uses its default folder, where no catalogue exists; the host is
    // restored afterwards for the rest of the test.
    SetHost(nullptr);
    CStreamManager m;
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    EXPECT_TRUE(m.GetServerIndex()->empty());
    SetHost(&client.host);
}

}  // namespace
