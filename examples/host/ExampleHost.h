// The example's host object: what a game client answers when the engine
// calls it. The engine calls these slots by position, on the thread that
// called into it (the texture loader thread included), so the counters are
// atomic.
#pragma once

#include <atomic>
#include <string>

#include "engine/EngineHostInterface.h"

class ExampleHost : public CEngineHostInterface {
public:
    explicit ExampleHost(std::string clientFolder) : m_clientFolder(std::move(clientFolder)) {}

    // The window the audio device belongs to; set once the host made it.
    void SetMainWindow(HWND window) { m_window = window; }
    int FailureCount() const { return m_failures; }

    HWND GetMainWindow() override { return m_window; }
    const char* GetClientFolder() override { return m_clientFolder.c_str(); }
    void ReportException(const char* file, const char* function, int line, CSeException* exception,
                         const char* what) override;
    void OnSeaTideEnd(int, int) override {}
    void OnFrameEnd() override {}
    void OnDeviceLost() override {}
    void OnDeviceReleased() override {}
    void OnDeviceReset(D3DPRESENT_PARAMETERS*) override {}
    void OnDeviceRecreated() override {}
    // Stamped on screenshots.
    const char* GetVersionText() override { return "example host"; }
    int GetBuildNumber() override { return 1; }
    bool ShouldCopyIniToSubFolder() override { return false; }
    bool IsSubFolderMode() override { return false; }
    const char* GetSubFolderName() override { return ""; }
    bool SkipPendingDownloads() override { return true; }
    // This host has no server: requests are only counted as failures would
    // be, since everything the scene needs is in the client folder.
    void SendDownloadRequest(const void* message, int length) override;
    void RequestDownload(const std::string& path, int textureId, int keyLow, int keyHigh, int isTexture) override;
    const char* GetDownloadFolder() override { return ""; }
    int IsEmbeddedWindow() override { return 0; }

private:
    std::string m_clientFolder;
    HWND m_window = nullptr;
    std::atomic<int> m_failures{0};
};
