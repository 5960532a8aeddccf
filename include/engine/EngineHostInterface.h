// The host's callback object, handed to CreateInstance. The engine calls its
// slots by position, synchronously, and skips every call while it has no host.
// Strings are zero-terminated 8-bit GBK texts owned by the host.
#pragma once

#include <string>

#include "engine/PlatformTypes.h"

class CSeException;

class CEngineHostInterface {
public:
    // Slot 0.
    virtual ~CEngineHostInterface() {}
    // Slot 1: window handle for the audio device.
    virtual HWND GetMainWindow() = 0;
    // Slot 2: the client folder; the engine appends "\ini\launcher.ini" and the like.
    virtual const char* GetClientFolder() = 0;
    // Slot 3: never called.
    virtual void Reserved3() {}
    // Slot 4: a failure inside an engine method. 'exception' is the caught
    // CSeException or null; 'what' is the std::exception text or null.
    virtual void ReportException(const char* file, const char* function, int line,
                                 CSeException* exception, const char* what) = 0;
    // Slot 5: a sea tide ended; the two values given when it started.
    virtual void OnSeaTideEnd(int value1, int value2) = 0;
    // Slot 6: never called.
    virtual void Reserved6() {}
    // Slot 7: the frame is about to be presented; scene and sprite batch are
    // still open, so the host may draw.
    virtual void OnFrameEnd() = 0;
    // Slots 8 to 11: the graphics device's life cycle.
    virtual void OnDeviceLost() = 0;
    virtual void OnDeviceReleased() = 0;
    virtual void OnDeviceReset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual void OnDeviceRecreated() = 0;
    // Slots 12 and 13: version stamp of screenshots.
    virtual const char* GetVersionText() = 0;
    virtual int GetBuildNumber() = 0;
    // Slots 14 to 17: configuration of the client folder.
    virtual bool ShouldCopyIniToSubFolder() = 0;
    virtual bool IsSubFolderMode() = 0;
    virtual const char* GetSubFolderName() = 0;
    virtual bool SkipPendingDownloads() = 0;
    // Slot 18: never called.
    virtual void Reserved18() {}
    // Slot 19: a batched download request message and its length in bytes.
    virtual void SendDownloadRequest(const void* message, int length) = 0;
    // Slot 20: a single download request: server path with "/" separators,
    // texture id (or -1), low and high 32 bits of the file key, texture flag.
    virtual void RequestDownload(const std::string& path, int textureId, int keyLow,
                                 int keyHigh, int isTexture) = 0;
    // Slot 21: folder of the custom catalogues and download paths.
    virtual const char* GetDownloadFolder() = 0;
    // Slot 22: never called.
    virtual void Reserved22() {}
    // Slot 23: non-zero when the engine window is a child window.
    virtual int IsEmbeddedWindow() = 0;
};
