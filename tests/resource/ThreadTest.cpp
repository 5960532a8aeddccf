// The host's main thread, the texture loader thread and the network thread
// working on one resource manager at once. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "testing/ClientFolder.h"
#include "testing/DownloadAnswer.h"

namespace {

std::string TexName(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "items\\%03d\\%05d.tex", index / 100, index);
    return name;
}

TEST(ResourceThreadTest, MainLoaderAndNetworkThreadsAtOnce) {
    constexpr int kImages = 60;
    ClientFolder client;
    std::vector<std::string> names;
    std::map<std::string, std::string> packed;
    for (int i = 0; i < kImages; ++i) names.push_back(TexName(i));
    for (int i = 0; i < 10; ++i) packed[TexName(100 + i)] = "packed " + std::to_string(i);
    for (const auto& [name, content] : packed) names.push_back(name);
    client.MakeCatalogue("Data/Texture1.qar.hash", names);
    client.MakePackage("Data/Texture1.qar", packed);
    client.WriteFile("Data/Texture1/loose.tex", "loose");

    CStreamManager& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto reader = [&](bool loaderThread) {
        int round = 0;
        while (!stop.load()) {
            int i = round++ % 10;
            if (ReadAll(m.OpenTextureFile(TexName(100 + i).c_str(), loaderThread, 0, 1, 0)) !=
                "packed " + std::to_string(i)) {
                ++failures;
            }
            if (ReadAll(m.OpenTextureFile("loose.tex", loaderThread, 0, 1, 0)) != "loose") ++failures;
            m.HasFileInLocalQar(TexName(i).c_str());
            m.HasFileInServer(TexName(i).c_str());
            delete m.OpenTextureFile(TexName(i).c_str(), loaderThread, 0, 0x10000 + i, 0);
        }
    };
    // The loader thread also asks for ranges, as the texture manager does.
    std::thread loader([&] {
        for (int start = 0; start < kImages; start += 6) m.RequestTextureRange("items", 1, start, start + 6, 0);
        reader(true);
    });
    // The network thread answers every request and stores the files.
    std::thread network([&] {
        int stored = 0;
        while (stored < kImages) {
            for (int i = 0; i < kImages; ++i) {
                auto answer = DownloadAnswer(TexName(i), "net " + std::to_string(i));
                if (m.OnDownloadedFile(answer.data(), static_cast<int>(answer.size())) &&
                    m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr)) {
                    ++stored;
                }
            }
            std::this_thread::yield();
        }
    });
    std::thread mainThread([&] { reader(false); });

    network.join();
    stop = true;
    loader.join();
    mainThread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(m.GetPendingRequestCount(), 0);
    EXPECT_EQ(m.GetReceivedFileCount(), 0);
    for (int i = 0; i < kImages; ++i) {
        EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(i).c_str(), i % 2 == 0, 0, 0, 0)), "net " + std::to_string(i));
    }
    // Releasing the packages while a stream over one of them is still held.
    DataStreamInterface* held = m.OpenTextureFile(TexName(100).c_str(), true, 0, 0, 0);
    std::thread clearer([&] { m.clear(); });
    clearer.join();
    EXPECT_EQ(ReadAll(held), "packed 0");
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

TEST(ResourceThreadTest, NoLockIsHeldWhileTheHostIsCalled) {
    // A host that answers a download request at once, on its network
    // thread, while the engine's call is still under way. Were any lock of
    // the resource manager held across the host call, the network thread
    // would block on it until the call returned.
    ClientFolder client;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back(TexName(i));
    client.MakeCatalogue("Data/Texture1.qar.hash", names);
    client.MakePackage("Data/Texture1.qar", {{TexName(9), "packed 9"}});
    client.MakeCatalogue("Data/Data1.qar.hash", {"map\\1.map"});
    CStreamManager& m = client.Create();
    m.SetDownloadEnabled(true);
    m.LoadHashFiles();

    std::atomic<bool> inside{false};
    std::atomic<int> answered{0}, blocked{0};
    std::vector<std::future<void>> network;
    client.host.onDownloadRequest = [&] {
        if (inside.exchange(true)) return;  // the network thread's own requests
        network.push_back(std::async(std::launch::async, [&] {
            auto answer = DownloadAnswer(TexName(1), "net 1");
            m.OnDownloadedFile(answer.data(), static_cast<int>(answer.size()));
            m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr);
            m.LoadHashFiles();
            m.HasFileInLocalQar(TexName(9).c_str());
            delete m.OpenTextureFile(TexName(9).c_str(), true, 0, 1, 0);
            m.RequestTextureRange("items", 1, 2, 4, 0);
        }));
        if (network.back().wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
            ++answered;
        } else {
            ++blocked;  // left to finish once this call has returned
        }
        inside = false;
    };
    m.RequestTextureRange("items", 1, 0, 2, 0);                           // SendDownloadRequest
    EXPECT_EQ(m.OpenTextureFile(TexName(5).c_str(), false, 0, 1, 0), nullptr);  // RequestDownload
    EXPECT_EQ(m.OpenDataFile("map\\1.map", false, 0, 0, 10), nullptr);        // RequestDownload
    for (auto& call : network) call.wait();
    client.host.onDownloadRequest = nullptr;
    EXPECT_EQ(answered.load(), 3);
    EXPECT_EQ(blocked.load(), 0);
    EXPECT_TRUE(client.host.Calls("ReportException").empty());
}

}  // namespace
