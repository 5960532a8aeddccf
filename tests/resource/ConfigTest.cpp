/*
 * Tests the stream manager's interface and its ini handling. The first test pins the order of the
 * interface's virtual slots. The others round-trip values through the launcher, OtherConfig,
 * GameClient, website and custom ini files, and check how their paths are formed with and without
 * a host. They also cover the sub-folder and copy modes and refused folder names. Each ConfigTest
 * gets a fresh ClientFolder, and Create and Destroy start and end managers on it, so values reach
 * a later manager only through the files on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/win/File.h"
#include "support/SlotOrder.h"
#include "testing/ClientFolder.h"

namespace {

TEST(StreamManagerSlotsTest, AllThirtyNineSlotsInOrder) {
    using I = CStreamManagerInterface;
    // Each method must sit at its list position plus one, so the first listed is slot 2 and the
    // last is slot 39.
    const size_t entries[] = {
        VtableEntry(&I::LoadHashFiles),
        VtableEntry(&I::OpenTextureFile),
        VtableEntry(&I::OpenDataFile),
        VtableEntry(&I::CreateMemoryStream),
        VtableEntry(static_cast<bool (I::*)(FileKey)>(&I::HasFileInServer)),
        VtableEntry(static_cast<bool (I::*)(const char*)>(&I::HasFileInServer)),
        VtableEntry(static_cast<bool (I::*)(FileKey)>(&I::HasFileInLocalQar)),
        VtableEntry(static_cast<bool (I::*)(const char*)>(&I::HasFileInLocalQar)),
        VtableEntry(&I::GetNameKey),
        VtableEntry(&I::clear),
        VtableEntry(&I::GetLauncherString),
        VtableEntry(&I::GetLauncherInt),
        VtableEntry(&I::SetLauncherString),
        VtableEntry(&I::SetLauncherInt),
        VtableEntry(&I::GetOtherConfigString),
        VtableEntry(&I::GetOtherConfigInt),
        VtableEntry(&I::SetOtherConfigString),
        VtableEntry(&I::SetOtherConfigInt),
        VtableEntry(&I::GetGameClientString),
        VtableEntry(&I::SetGameClientString),
        VtableEntry(&I::GetGameClientInt),
        VtableEntry(&I::SetGameClientInt),
        VtableEntry(&I::GetWebsiteString),
        VtableEntry(&I::SetCustomIni),
        VtableEntry(&I::GetCustomString),
        VtableEntry(&I::GetCustomInt),
        VtableEntry(&I::GetPendingRequestCount),
        VtableEntry(&I::GetReceivedFileCount),
        VtableEntry(&I::Reserved29),
        VtableEntry(&I::OnDownloadedFile),
        VtableEntry(&I::SaveDownloadedFileToQar),
        VtableEntry(&I::IsDownloadEnabled),
        VtableEntry(&I::SetDownloadEnabled),
        VtableEntry(&I::Reserved34),
        VtableEntry(&I::Reserved35),
        VtableEntry(&I::Reserved36),
        VtableEntry(&I::Reserved37),
        VtableEntry(&I::GetServerIndex),
    };
    ASSERT_EQ(std::size(entries), 38u);
    for (size_t slot = 1; slot <= 38; ++slot) EXPECT_EQ(entries[slot - 1], slot + 1) << "slot " << slot;
}

class ConfigTest : public ::testing::Test {
protected:
    ClientFolder client;
};

TEST_F(ConfigTest, FourFilesRoundTrip) {
    // The ini folder is made before any setter runs.
    std::filesystem::create_directories(client.Path("ini"));
    CStreamManagerInterface& m = client.Create();
    EXPECT_TRUE(m.SetLauncherString("Name", "hero"));
    EXPECT_TRUE(m.SetLauncherInt("Width", 1024));
    EXPECT_TRUE(m.SetOtherConfigString("Music", "on"));
    EXPECT_TRUE(m.SetOtherConfigInt("Volume", -5));
    EXPECT_TRUE(m.SetGameClientString("Server", "east"));
    EXPECT_TRUE(m.SetGameClientInt("Port", 7000));

    EXPECT_STREQ(m.GetLauncherString("Name", "x"), "hero");
    EXPECT_EQ(m.GetLauncherInt("Width", 0), 1024);
    EXPECT_STREQ(m.GetOtherConfigString("Music", "x"), "on");
    EXPECT_EQ(m.GetOtherConfigInt("Volume", 0), -5);
    EXPECT_STREQ(m.GetGameClientString("Server", "x"), "east");
    EXPECT_EQ(m.GetGameClientInt("Port", 0), 7000);
    EXPECT_EQ(m.GetGameClientInt("Missing", 42), 42);
    EXPECT_STREQ(m.GetLauncherString("Missing", "dflt"), "dflt");

    // The exact launcher file: a [Config] section, CRLF line ends, and keys in the order they were
    // set.
    EXPECT_EQ(client.ReadFile("ini/launcher.ini"), "[Config]\r\nName=hero\r\nWidth=1024\r\n");
    EXPECT_NE(client.ReadFile("ini/OtherConfig.ini").find("Volume=-5"), std::string::npos);
    EXPECT_NE(client.ReadFile("ini/GameClient.ini").find("Port=7000"), std::string::npos);

    // website.ini is only read.
    client.WriteFile("ini/website.ini", "[config]\nHome=http://example.invalid/\n");
    // Section and key are matched without regard to case: "home" finds Home under [config].
    EXPECT_STREQ(m.GetWebsiteString("home", ""), "http://example.invalid/");
}

TEST_F(ConfigTest, StringReadsOfOneFileShareOneBuffer) {
    client.WriteFile("ini/launcher.ini", "[Config]\na=1\nb=2\n");
    CStreamManagerInterface& m = client.Create();
    const char* first = m.GetLauncherString("a", "");
    EXPECT_STREQ(first, "1");
    const char* second = m.GetLauncherString("b", "");
    // Both reads return the same pointer, and the second overwrote the first's text, so a caller
    // must copy a value before the next read of that file.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "2");
    // Other files have buffers of their own.
    EXPECT_NE(m.GetOtherConfigString("a", "z"), first);
}

TEST_F(ConfigTest, CustomFile) {
    CStreamManagerInterface& m = client.Create();
    // Before SetCustomIni, reads give the defaults.
    EXPECT_STREQ(m.GetCustomString("k", "none"), "none");
    EXPECT_EQ(m.GetCustomInt("k", 3), 3);
    client.WriteFile("my.ini", "[Mine]\nk=9\ns=text\n");
    m.SetCustomIni("Mine", client.Path("my.ini").c_str());
    EXPECT_EQ(m.GetCustomInt("k", 3), 9);
    EXPECT_STREQ(m.GetCustomString("s", ""), "text");
    // A path of 512 characters or a section of 64 is refused whole.
    std::string longPath(512, 'p');
    m.SetCustomIni("Mine", longPath.c_str());
    // A refused path also drops the custom file set before, since k falls back to 3.
    EXPECT_EQ(m.GetCustomInt("k", 3), 3);
    m.SetCustomIni(std::string(64, 's').c_str(), client.Path("my.ini").c_str());
    EXPECT_EQ(m.GetCustomInt("k", 3), 3);
    // Null arguments clear the custom file.
    m.SetCustomIni(nullptr, nullptr);
    EXPECT_STREQ(m.GetCustomString("s", "d"), "d");
}

TEST_F(ConfigTest, PathsWithAndWithoutHost) {
    CStreamManager& m = client.Create();
    // The launcher, OtherConfig and GameClient paths are joined with '\', while the website path
    // below uses '/'.
    EXPECT_EQ(std::string(m.GetLauncherFile()), client.Root() + "\\ini\\launcher.ini");
    EXPECT_EQ(std::string(m.GetOtherConfigFile()), client.Root() + "\\ini\\OtherConfig.ini");
    EXPECT_EQ(std::string(m.GetGameClientFile()), client.Root() + "\\ini\\GameClient.ini");
    EXPECT_EQ(std::string(m.GetWebsiteFile()), client.Root() + "/ini/website.ini");
    client.Destroy();

    // An empty host folder never makes website.ini an absolute path.
    client.host.clientFolder = "";
    EXPECT_STREQ(client.Create().GetWebsiteFile(), "ini/website.ini");
    client.Destroy();

    SetHost(nullptr);
    CStreamManager hostless;
    // Without a host, every path is relative and goes through the parent folder.
    EXPECT_STREQ(hostless.GetLauncherFile(), "..\\QuayArdent\\ini\\launcher.ini");
    EXPECT_STREQ(hostless.GetGameClientFile(), "..\\QuayArdent\\ini\\GameClient.ini");
    EXPECT_STREQ(hostless.GetOtherConfigFile(), "..\\QuayArdent\\ini\\OtherConfig.ini");
    EXPECT_STREQ(hostless.GetWebsiteFile(), "..\\QuayArdent\\ini\\website.ini");
    SetHost(&client.host);
}

TEST_F(ConfigTest, OverlongClientFolderIsRefusedNotCut) {
    client.host.clientFolder = client.Root() + "/" + std::string(600, 'x');
    CStreamManagerInterface& m = client.Create();
    // Both paths are empty: the setters fail and the getters return their defaults.
    EXPECT_STREQ(client.manager->GetLauncherFile(), "");
    EXPECT_STREQ(client.manager->GetWebsiteFile(), "");
    EXPECT_FALSE(m.SetLauncherString("a", "b"));
    EXPECT_FALSE(m.SetGameClientInt("a", 1));
    EXPECT_STREQ(m.GetLauncherString("a", "dflt"), "dflt");
    EXPECT_EQ(m.GetOtherConfigInt("a", 5), 5);
}

TEST_F(ConfigTest, SubFolderModeUsesTheSubFolderFile) {
    client.host.subFolderMode = true;
    client.host.subFolderName = "east";
    std::filesystem::create_directories(client.Path("ini"));
    std::filesystem::create_directories(client.Path("east/ini"));
    CStreamManagerInterface& m = client.Create();
    EXPECT_TRUE(m.SetGameClientString("k", "v"));
    EXPECT_NE(client.ReadFile("east/ini/GameClient.ini").find("k=v"), std::string::npos);
    // Only GameClient.ini moves to the sub folder.
    EXPECT_FALSE(client.Exists("ini/GameClient.ini"));
    // The other files stay in the client folder.
    EXPECT_TRUE(m.SetLauncherInt("n", 1));
    EXPECT_TRUE(client.Exists("ini/launcher.ini"));
}

TEST_F(ConfigTest, CopyModeCopiesTheRootFileReadOnlyAndKeepsUsingIt) {
    client.WriteFile("ini/GameClient.ini", "[Config]\nk=root\n");
    client.host.copyIniToSubFolder = true;
    client.host.subFolderName = "east";
    CStreamManagerInterface& m = client.Create();
    EXPECT_EQ(client.ReadFile("east/ini/GameClient.ini"), "[Config]\nk=root\n");
    // The copy is read-only; the setter then writes the root file, leaving the copy unchanged.
    EXPECT_TRUE(GetFileAttributesA(client.Path("east/ini/GameClient.ini").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(m.SetGameClientString("k", "changed"));
    EXPECT_STREQ(m.GetGameClientString("k", ""), "changed");
    EXPECT_EQ(client.ReadFile("east/ini/GameClient.ini"), "[Config]\nk=root\n");
    client.Destroy();

    // A second start replaces the read-only copy.
    client.Create();
    // At the next start the copy is made again from the changed root file.
    EXPECT_NE(client.ReadFile("east/ini/GameClient.ini").find("k=changed"), std::string::npos);
}

TEST_F(ConfigTest, SubFolderNamesThatLeaveTheClientFolderAreNotUsed) {
    client.WriteFile("ini/GameClient.ini", "[Config]\nk=root\n");
    const std::string outside = client.temp.path() + "/outside";
    const char* names[] = {"", "   ", "..", "..\\outside", "a\\..\\..\\outside", "C:x", "/tmp"};
    // Each name is tried first in copy mode, then in sub-folder mode, with a new manager each
    // time.
    for (const char* name : names) {
        client.host.subFolderName = name;
        client.host.copyIniToSubFolder = true;
        client.host.subFolderMode = false;
        client.Create();
        client.Destroy();
        client.host.copyIniToSubFolder = false;
        client.host.subFolderMode = true;
        CStreamManagerInterface& m = client.Create();
        EXPECT_STREQ(client.manager->GetGameClientFile(), "") << name;
        EXPECT_FALSE(m.SetGameClientString("k", "v")) << name;
        EXPECT_STREQ(m.GetGameClientString("k", "dflt"), "dflt") << name;
        client.Destroy();
    }
    // No folder was made outside the client folder, and no ini folder in the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(client.temp.path() + "/ini"));
    std::error_code ec;
    // The client folder holds exactly one entry, its ini folder; the error_code form does not
    // throw.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(client.Root(), ec),
                            std::filesystem::directory_iterator()),
              1);  // ini only
}

TEST_F(ConfigTest, FlagsAndPlaceholders) {
    CStreamManagerInterface& m = client.Create();
    EXPECT_FALSE(m.IsDownloadEnabled());
    m.SetDownloadEnabled(true);
    EXPECT_TRUE(m.IsDownloadEnabled());
    m.Reserved29();
    m.Reserved35(1, 2, 3, 4);
    EXPECT_EQ(m.Reserved34(), 0);
    EXPECT_FALSE(m.Reserved36(0));
    EXPECT_FALSE(m.Reserved36(KeyOf("abc")));
    EXPECT_FALSE(m.Reserved37("abc"));
    EXPECT_FALSE(m.Reserved37(nullptr));
    // The key ignores case, and a null name gives 0.
    EXPECT_EQ(m.GetNameKey("abc"), 0x05DBC1A505E90855ull);
    EXPECT_EQ(m.GetNameKey("ABC"), 0x05DBC1A505E90855ull);
    EXPECT_EQ(m.GetNameKey(nullptr), 0u);
    EXPECT_EQ(m.GetPendingRequestCount(), 0);
    EXPECT_EQ(m.GetReceivedFileCount(), 0);
    EXPECT_TRUE(m.GetServerIndex()->empty());

    char* block = new char[3]{'a', 'b', 'c'};
    EXPECT_EQ(ReadAll(m.CreateMemoryStream(block, 3, true)), "abc");
}

TEST_F(ConfigTest, HostIsAskedAtStart) {
    client.host.skipPendingDownloads = true;
    client.Create();
    auto names = client.host.CallNames();
    // SkipPendingDownloads is asked first, then the client folder is asked four times during
    // construction.
    EXPECT_EQ(names.front(), "SkipPendingDownloads");
    EXPECT_EQ(std::count(names.begin(), names.end(), "GetClientFolder"), 4);
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

}  // namespace
