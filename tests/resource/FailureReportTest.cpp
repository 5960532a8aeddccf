/*
 * Checks how stream-manager failures reach the host. A host subclass throws from
 * SkipPendingDownloads or GetDownloadFolder when told to, and each exception should become one
 * ReportException call whose first, second, third and fifth arguments join into one line. The
 * constructor is checked in its own scope first. Then the host is reset, and a manager with
 * downloads enabled and catalogues loaded opens files whose lookup asks for the download folder.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/ClientFolder.h"

namespace {

// A host whose answers throw once told to.
class ThrowingHost : public FakeHost {
public:
    bool throwOnSkip = false;
    bool throwOnDownloadFolder = false;
    bool SkipPendingDownloads() override {
        if (throwOnSkip) throw std::runtime_error("skip failed");
        return FakeHost::SkipPendingDownloads();
    }
    const char* GetDownloadFolder() override {
        if (throwOnDownloadFolder) throw std::runtime_error("folder failed");
        return FakeHost::GetDownloadFolder();
    }
};

std::vector<std::string> Reports(const FakeHost& host) {
    std::vector<std::string> out;
    for (const auto& call : host.Calls("ReportException")) {
        // Argument 3 is left out of the joined text, so the expected strings do not depend on it.
        out.push_back(call.args[0] + " " + call.args[1] + " " + call.args[2] + " " + call.args[4]);
    }
    return out;
}

TEST(ResourceFailureTest, FailuresAreReportedWithTheirTextsAndLines) {
    ClientFolder client;
    ThrowingHost host;
    host.clientFolder = client.Root();
    host.downloadFolder = "gm";
    SetHost(&host);
    client.MakeCatalogue("Data/gm/Texture1.qar.hash", {"t.tex"});
    client.MakeCatalogue("Data/gm/Data1.qar.hash", {"d.bin"});

    host.throwOnSkip = true;
    {
        CStreamManager failed;
        EXPECT_EQ(Reports(host), std::vector<std::string>{"Stream CStreamManager::CStreamManager 455 skip failed"});
    }
    host.throwOnSkip = false;
    // Drops the constructor's report so the later comparison sees only the two open failures.
    host.ClearCalls();

    CStreamManager m;
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();
    host.throwOnDownloadFolder = true;
    EXPECT_EQ(m.OpenTextureFile("t.tex", false, 0, 1, 0), nullptr);
    EXPECT_EQ(m.OpenDataFile("d.bin", false, 0, 0, 0), nullptr);
    EXPECT_EQ(Reports(host), (std::vector<std::string>{"Stream CStreamManager::OpenTextureFile 956 folder failed",
                                                       "Stream CStreamManager::OpenDataFile 1059 folder failed"}));
    // LoadHashFiles has no report of its own; nothing leaves it.
    EXPECT_NO_THROW(m.LoadHashFiles());
    // SetHost keeps a pointer to the local host, so the global host is pointed back at the
    // client's own host before this one is destroyed.
    SetHost(&client.host);
}

}  // namespace
