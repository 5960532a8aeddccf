// The demo's host object: a minimal game client's answers to the engine.
#pragma once

#include <string>

#include "engine/EngineHostInterface.h"

// Answers the engine's host calls with fixed values: no main window, no sub-folder, an empty
// download folder, version "1.0" and build 1. The device notices do nothing.
class DemoHost : public CEngineHostInterface {
public:
    // The folder is stored as given and handed back by GetClientFolder. That pointer stays valid
    // as long as this object lives.
    explicit DemoHost(std::string clientFolder) : m_clientFolder(std::move(clientFolder)) {}

    HWND GetMainWindow() override { return nullptr; }
    const char* GetClientFolder() override { return m_clientFolder.c_str(); }
    void ReportException(const char* file, const char* function, int line, CSeException* exception,
                         const char* what) override;
    // Only counts tide ends; both arguments are ignored.
    void OnSeaTideEnd(int, int) override { ++m_tideEnds; }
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

    // Read-only views of the failure-report and tide-end counters, for use after a run.
    int ReportCount() const { return m_reports; }
    int TideEndCount() const { return m_tideEnds; }

private:
    std::string m_clientFolder;
    int m_reports = 0;
    int m_tideEnds = 0;
};
