// A host object for tests: records every callback with its arguments and
// answers from values the test sets. Safe to call from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineHostInterface.h"

class FakeHost : public CEngineHostInterface {
public:
    struct Call {
        std::string name;               // slot name, e.g. "ReportException"
        std::vector<std::string> args;  // arguments as text
        std::vector<uint8_t> bytes;     // message bytes of SendDownloadRequest
    };

    // Answers; set them before the engine asks.
    HWND mainWindow = nullptr;
    std::string clientFolder;
    std::string versionText = "1.0";
    int buildNumber = 1;
    bool copyIniToSubFolder = false;
    bool subFolderMode = false;
    std::string subFolderName;
    bool skipPendingDownloads = false;
    std::string downloadFolder;
    int embeddedWindow = 0;
    // Called after SendDownloadRequest and RequestDownload are recorded, on
    // the engine's thread, as a host reacting to a request would be.
    std::function<void()> onDownloadRequest;
    // Called after OnSeaTideEnd and OnFrameEnd are recorded, on the engine's
    // thread, for a host that calls back into the engine from them.
    std::function<void(int value1, int value2)> onSeaTideEnd;
    std::function<void()> onFrameEnd;

    HWND GetMainWindow() override;
    const char* GetClientFolder() override;
    void ReportException(const char* file, const char* function, int line, CSeException* exception,
                         const char* what) override;
    void OnSeaTideEnd(int value1, int value2) override;
    void OnFrameEnd() override;
    void OnDeviceLost() override;
    void OnDeviceReleased() override;
    void OnDeviceReset(D3DPRESENT_PARAMETERS* parameters) override;
    void OnDeviceRecreated() override;
    const char* GetVersionText() override;
    int GetBuildNumber() override;
    bool ShouldCopyIniToSubFolder() override;
    bool IsSubFolderMode() override;
    const char* GetSubFolderName() override;
    bool SkipPendingDownloads() override;
    void SendDownloadRequest(const void* message, int length) override;
    void RequestDownload(const std::string& path, int textureId, int keyLow, int keyHigh, int isTexture) override;
    const char* GetDownloadFolder() override;
    int IsEmbeddedWindow() override;

    // Every recorded call, in order.
    std::vector<Call> Calls() const;
    // The recorded calls of one slot.
    std::vector<Call> Calls(const std::string& name) const;
    // Names of the recorded calls, in order.
    std::vector<std::string> CallNames() const;
    void ClearCalls();

private:
    void Record(std::string name, std::vector<std::string> args, std::vector<uint8_t> bytes = {});

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};
