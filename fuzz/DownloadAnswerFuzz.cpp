// Download answers as the host hands them over: through OnDownloadedFile and
// SaveDownloadedFileToQar into a temporary client folder. The first input
// byte says whether to put the right name key (and check value) into the
// message, so that answers get past those checks and reach storing, and
// whether another client holds the packages open for writing, so that what
// arrives is kept as loose files beside them; the rest is the message.
// Packages stored into must pass the checker.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "FuzzClient.h"
#include "core/ByteOrder.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "resource/StreamManager.h"
#include "tools/qar/Check.h"

namespace {

constexpr const char* kPackages[2] = {"Data/Texture1.qar", "Data/Data1.qar"};

// Packages another client has open for writing (its lock is on its own open
// file, so it holds against this process's opens too).
struct OtherClient {
    explicit OtherClient(const fuzz::Client& client) {
        for (int i = 0; i < 2; ++i) {
            if (!held[i].Create(client.Path(kPackages[i]).c_str(), 4096, false)) fuzz::Fail("package not created");
        }
    }
    CQar held[2];
};

// Every file of the client folder lies below Data, where downloads belong.
void CheckOnlyBelowData(const fuzz::Client& client) {
    const std::filesystem::path data = client.Path("Data");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(client.Root())) {
        const std::filesystem::path relative = entry.path().lexically_relative(data);
        if (relative.empty() || *relative.begin() == "..") fuzz::Fail("a download was stored outside Data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Client client;
    static const std::string textures = KeyCatalogueBytes({"items\\000\\00001.tex", "a.tex"});
    static const std::string files = KeyCatalogueBytes({"map\\1.map", "mask\\1.msk"});
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> message(data + 1, data + size);
    if ((mode & 1) && message.size() >= 42) {
        const size_t length = message[40];
        if (41 + length <= message.size()) {
            WriteU64(&message[8], ComputeNameKey(reinterpret_cast<const char*>(&message[41]), length));
        }
    }
    if ((mode & 2) && message.size() >= 46) std::copy(message.end() - 4, message.end(), message.begin() + 32);

    client.Reset();
    client.Write("Data/Texture1.qar.hash", textures.data(), textures.size());
    client.Write("Data/Data1.qar.hash", files.data(), files.size());
    {
        std::unique_ptr<OtherClient> other;
        if (mode & 0x40) other = std::make_unique<OtherClient>(client);
        auto manager = std::make_unique<CStreamManager>();
        manager->SetDownloadEnabled(true);
        manager->LoadHashFiles();
        const int length = static_cast<int>(message.size());
        manager->OnDownloadedFile(message.data(), length);
        DownloadRecord record{};
        record.textureId = (mode & 4) ? 1 : 0;
        record.number = (mode >> 3) & 3;
        manager->SaveDownloadedFileToQar(message.data(), length, (mode & 0x20) ? nullptr : &record);
        manager->GetReceivedFileCount();
    }
    client.CheckNothingOutside();
    CheckOnlyBelowData(client);
    // Whatever was stored left packages that open, read and pass the
    // checker (no record the writer must never store, such as "..").
    for (const char* package : kPackages) {
        CQar qar;
        if (!qar.Open(client.Path(package).c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) continue;
        FUZZ_CHECK(qar.GetRoot() != nullptr);
        sCheckReport_t report;
        FUZZ_CHECK(CheckPackage(client.Path(package), report));
        for (const std::string& problem : report.problems) std::fprintf(stderr, "%s\n", problem.c_str());
        FUZZ_CHECK(report.problems.empty());
    }
    return 0;
}
