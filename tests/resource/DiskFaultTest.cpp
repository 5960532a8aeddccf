// A failing disk under everything the client writes: received downloads
// (into a package, and kept loose beside a package another client holds),
// ini writes and the update installer. The disk is full (the file-size
// limit: a write past it fails with EFBIG), or its reads, writes or syncs
// fail (the platform's disk fault hook). Whatever fails, what was there
// stays whole, nothing half-written appears under a name, and the work is
// done again once the disk is well.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>

#include "core/ByteOrder.h"
#include "package/Qar.h"
#include "platform/win/DiskFault.h"
#include "platform/win/Ini.h"
#include "testing/ClientFolder.h"
#include "tools/qar/Check.h"

namespace {

enum class Fault { FullDisk, FailingRead, FailingWrite, FailingSync };
enum class Work { DownloadIntoPackage, DownloadLoose, IniWrite, Update };

const char* WorkName(Work work) {
    switch (work) {
    case Work::DownloadIntoPackage: return "download into a package";
    case Work::DownloadLoose: return "download kept loose";
    case Work::IniWrite: return "ini write";
    case Work::Update: return "update installer";
    }
    return "";
}

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::FullDisk: return "full disk";
    case Fault::FailingRead: return "failing read";
    case Fault::FailingWrite: return "failing write";
    case Fault::FailingSync: return "failing sync";
    }
    return "";
}

// The fault, from construction to destruction. A full disk lets no file
// grow past 'limit' bytes.
class DiskFault {
public:
    DiskFault(Fault fault, uint64_t limit) {
        if (fault == Fault::FullDisk) {
            m_signal = signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &m_limit);
            rlimit full = m_limit;
            full.rlim_cur = limit;
            m_limited = setrlimit(RLIMIT_FSIZE, &full) == 0;
            return;
        }
        const platform::DiskCall failing = fault == Fault::FailingRead    ? platform::DiskCall::Read
                                           : fault == Fault::FailingWrite ? platform::DiskCall::Write
                                                                          : platform::DiskCall::Sync;
        platform::SetDiskFaultHook([failing](platform::DiskCall call) { return call != failing; });
    }
    ~DiskFault() {
        platform::SetDiskFaultHook(nullptr);
        if (m_limited) {
            setrlimit(RLIMIT_FSIZE, &m_limit);
            signal(SIGXFSZ, m_signal);
        }
    }
    DiskFault(const DiskFault&) = delete;
    DiskFault& operator=(const DiskFault&) = delete;

private:
    rlimit m_limit{};
    bool m_limited = false;
    void (*m_signal)(int) = SIG_DFL;
};

std::vector<uint8_t> Answer(const std::string& name, const std::string& data) {
    std::vector<uint8_t> m(41 + name.size() + data.size(), 0);
    WriteU64(m.data() + 8, KeyOf(name));
    WriteU32(m.data() + 32, 0xFFFFFFFFu);
    m[40] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), m.begin() + 41);
    std::copy(data.begin(), data.end(), m.begin() + 41 + name.size());
    return m;
}

std::vector<std::string> CheckProblems(const std::string& path) {
    sCheckReport_t report;
    if (!CheckPackage(path, report)) return {"cannot be read"};
    return report.problems;
}

// Files of a folder whose names hold 'part' (temporaries left behind).
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& part) {
    std::vector<std::string> found;
    if (!std::filesystem::is_directory(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(part) != std::string::npos) found.push_back(name);
    }
    return found;
}

uint64_t SizeOf(const std::string& path) { return std::filesystem::file_size(path); }

const std::string kOld = "items\\000\\00003.tex";
const std::string kNew = "items\\000\\00005.tex";
const std::string kNewLoose = "Data/Texture2/items/000/00005.tex";

class DiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->MakeCatalogue("Data/Texture2.qar.hash", {kOld, kNew});
        client->MakePackage("Data/Texture2.qar", {{kOld, "old 3"}});
    }

    CStreamManager& Loaded() {
        CStreamManager& m = client->Create();
        m.SetDownloadEnabled(true);
        m.LoadHashFiles();
        m.RequestTextureRange("items", 1, 5, 6, 0);
        return m;
    }

    // A received file stored under the fault: refused, still received, and
    // stored once the disk is well; the package stays whole throughout.
    void Download(Fault fault, bool loose) {
        const std::string package = client->Path("Data/Texture2.qar");
        CQar other;  // another client holding the package: what arrives is kept loose
        if (loose) {
            ASSERT_TRUE(other.Open(package.c_str(), 0, QAR_OPEN_WRITE));
        }
        CStreamManager& m = Loaded();
        const std::string data(0x30000, 'n');  // more than the package's free room
        auto answer = Answer(kNew, data);
        ASSERT_TRUE(m.OnDownloadedFile(answer.data(), static_cast<int>(answer.size())));
        {
            DiskFault failing(fault, loose ? 16 : SizeOf(package));
            EXPECT_FALSE(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr));
        }
        EXPECT_EQ(m.GetReceivedFileCount(), 1);
        EXPECT_FALSE(m.HasFileInLocalQar(kNew.c_str()));
        EXPECT_FALSE(client->Exists(kNewLoose));
        EXPECT_EQ(FilesNamed(client->Path("Data"), ".tmp"), std::vector<std::string>{});
        EXPECT_EQ(CheckProblems(package), std::vector<std::string>{});

        ASSERT_TRUE(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr));
        EXPECT_EQ(m.GetReceivedFileCount(), 0);
        EXPECT_EQ(ReadAll(m.OpenTextureFile(kNew.c_str(), true, 0, 0, 0)), data);
        EXPECT_EQ(ReadAll(m.OpenTextureFile(kOld.c_str(), true, 0, 0, 0)), "old 3");
        other.Close();
        client->Destroy();
        EXPECT_EQ(CheckProblems(package), std::vector<std::string>{});
    }

    // An ini write under the fault: refused, the old file whole.
    void IniWrite(Fault fault) {
        const std::string old = "; settings\r\n[Video]\r\nWidth=800\r\n[Sound]\r\nVolume=7\r\n";
        client->WriteFile("client->ini", old);
        const std::string path = client->Path("client->ini");
        const std::string value(4096, 'v');
        {
            DiskFault failing(fault, old.size());
            EXPECT_FALSE(WritePrivateProfileStringA("Video", "Width", value.c_str(), path.c_str()));
        }
        EXPECT_EQ(client->ReadFile("client->ini"), old);
        EXPECT_EQ(FilesNamed(client->Root(), ".tmp"), std::vector<std::string>{});
        ASSERT_TRUE(WritePrivateProfileStringA("Video", "Width", value.c_str(), path.c_str()));
        char buffer[8192];
        GetPrivateProfileStringA("Video", "Width", "", buffer, sizeof buffer, path.c_str());
        EXPECT_EQ(buffer, value);
    }

    // The update installer under the fault: the client starts with the old
    // data, and the update waits for the next start.
    void Update(Fault fault) {
        client->MakePackage("Data/Texture1.qar", {{"old.tex", "old"}});
        client->temp.Write("patch.txt", "old patch");
        std::filesystem::create_directories(client->Path("DnFile"));
        {
            CQar update;
            ASSERT_TRUE(update.Create(client->Path("DnFile/up.qar").c_str(), 4096, false));
            const std::string big(0x30000, 'u');
            ASSERT_NE(update.AddFileFromMemory("Texture1.qar\\items\\a.tex", big.data(), 0x30000, false, false, false),
                      nullptr);
            ASSERT_NE(update.AddFileFromMemory("patch.txt", "new patch, longer", 17, false, false, false), nullptr);
            ASSERT_TRUE(update.SetPackageTag(188));
        }
        client->temp.Write("Data/DlTemp/up.qar", "");
        const std::string package = client->Path("Data/Texture1.qar");
        {
            DiskFault failing(fault, SizeOf(package));
            client->Create();
            client->Destroy();
        }
        EXPECT_EQ(client->temp.Read("patch.txt"), "old patch");
        EXPECT_EQ(CheckProblems(package), std::vector<std::string>{});
        {
            CQar texture;
            ASSERT_TRUE(texture.Open(package.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
            EXPECT_NE(texture.FindFile("old.tex"), nullptr);
        }
        EXPECT_TRUE(client->Exists("DnFile/up.qar"));
        EXPECT_TRUE(client->temp.Exists("Data/DlTemp/up.qar"));
        EXPECT_EQ(FilesNamed(client->temp.path(), ".tmp"), std::vector<std::string>{});

        client->Create();  // the disk is well: the update goes in
        EXPECT_EQ(client->temp.Read("patch.txt"), "new patch, longer");
        EXPECT_FALSE(client->Exists("DnFile/up.qar"));
    }

    std::unique_ptr<ClientFolder> client = std::make_unique<ClientFolder>();
};

TEST_F(DiskFaultTest, NothingIsLostOrHalfWritten) {
    struct Case {
        Work work;
        Fault fault;
    } cases[] = {
        {Work::DownloadIntoPackage, Fault::FullDisk},
        {Work::DownloadIntoPackage, Fault::FailingWrite},
        {Work::DownloadIntoPackage, Fault::FailingSync},
        {Work::DownloadLoose, Fault::FullDisk},
        {Work::DownloadLoose, Fault::FailingWrite},
        {Work::DownloadLoose, Fault::FailingSync},
        {Work::IniWrite, Fault::FullDisk},
        {Work::IniWrite, Fault::FailingRead},
        {Work::IniWrite, Fault::FailingWrite},
        {Work::IniWrite, Fault::FailingSync},
        {Work::Update, Fault::FullDisk},
        {Work::Update, Fault::FailingRead},
        {Work::Update, Fault::FailingWrite},
        {Work::Update, Fault::FailingSync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(WorkName(c.work)) + ", " + FaultName(c.fault));
        client.reset();
        client = std::make_unique<ClientFolder>();
        SetUp();
        if (c.work == Work::DownloadIntoPackage || c.work == Work::DownloadLoose) {
            Download(c.fault, c.work == Work::DownloadLoose);
        } else if (c.work == Work::IniWrite) {
            IniWrite(c.fault);
        } else {
            Update(c.fault);
        }
    }
}

}  // namespace
