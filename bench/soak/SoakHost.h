// The soak run's host: a game client's answers to the engine and its
// network thread. Images the engine asks for (RequestDownload for one file,
// SendDownloadRequest for a batch) become jobs; the network thread answers
// each with the image's bytes, as the game server would, and hands the
// answer to the resource manager, which stores it in the download package.
// Nothing is recorded per call, so the host's memory stays flat however
// long the run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineHostInterface.h"

class CStreamManagerInterface;
class CTexManagerInterface;

class SoakHost : public CEngineHostInterface {
public:
    // 'downloadable(index)' gives the .tex bytes of image (16, index) for an
    // image the server has, or an empty vector for one it has not.
    SoakHost(std::string clientFolder, std::function<std::vector<uint8_t>(int index)> downloadable);
    ~SoakHost() override;

    // Starts the network thread on the engine's components.
    void StartNetwork(CStreamManagerInterface* resources, CTexManagerInterface* textures);
    // Finishes the jobs in hand and stops the network thread.
    void StopNetwork();
    // The catalogue number of the download package, for the records of
    // single-file answers; the host reads it from the server index.
    void SetDownloadNumber(uint32_t number) { m_downloadNumber = number; }

    int ReportCount() const { return m_reports; }
    int64_t Stored() const { return m_stored; }
    int64_t Refused() const { return m_refused; }
    int64_t JobCount();

    HWND GetMainWindow() override { return nullptr; }
    const char* GetClientFolder() override { return m_clientFolder.c_str(); }
    void ReportException(const char* file, const char* function, int line, CSeException* exception,
                         const char* what) override;
    void OnSeaTideEnd(int, int) override {}
    void OnFrameEnd() override {}
    void OnDeviceLost() override {}
    void OnDeviceReleased() override {}
    void OnDeviceReset(D3DPRESENT_PARAMETERS*) override {}
    void OnDeviceRecreated() override {}
    const char* GetVersionText() override { return "1.0"; }
    int GetBuildNumber() override { return 1; }
    bool ShouldCopyIniToSubFolder() override { return false; }
    bool IsSubFolderMode() override { return false; }
    const char* GetSubFolderName() override { return ""; }
    bool SkipPendingDownloads() override { return false; }
    void SendDownloadRequest(const void* message, int length) override;
    void RequestDownload(const std::string& path, int textureId, int keyLow, int keyHigh, int isTexture) override;
    const char* GetDownloadFolder() override { return ""; }
    int IsEmbeddedWindow() override { return 0; }

private:
    struct Job {
        int32_t textureId;
        uint64_t key;
        bool batched;  // asked for in a batch: pending in the resource manager
    };
    static constexpr size_t kMaxJobs = 4096;

    void Queue(const Job& job);
    void Network();
    void Answer(const Job& job);

    std::string m_clientFolder;
    std::function<std::vector<uint8_t>(int index)> m_downloadable;
    CStreamManagerInterface* m_resources = nullptr;
    CTexManagerInterface* m_textures = nullptr;
    std::atomic<uint32_t> m_downloadNumber{0};
    std::atomic<int> m_reports{0};
    std::atomic<int64_t> m_stored{0};
    std::atomic<int64_t> m_refused{0};

    std::mutex m_lock;
    std::condition_variable m_signal;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_network;
};
