// The resource manager as the host sees it: configuration files, key
// catalogues, resource lookups, download requests and received downloads.
// The host calls these slots by position, so their order is binding;
// overloads occupy adjacent slots in declaration order.
#pragma once

#include <cstdint>
#include <map>

#include "engine/Types.h"

class DataStreamInterface;

// One download request (28 bytes), the value of the pending and received maps
// and the entry of the request message. The message is built field by field;
// the packed layout only keeps the structure the size a host expects when it
// passes one to SaveDownloadedFileToQar.
#pragma pack(push, 4)
struct DownloadRecord {
    uint32_t textureId;    // library * 65536 + index (both 16 bits); 0 for data files
    FileKey key;           // name key of the requested file
    uint32_t number;       // catalogue number from the server index (0 to 255)
    uint8_t kind;          // request kind of the texture manager
    uint8_t reserved1[3];  // zero
    uint32_t reserved2;    // zero
    uint32_t requestTime;  // GetTickCount at the request; not sent
};
#pragma pack(pop)
static_assert(sizeof(DownloadRecord) == 28, "a download record is 28 bytes");

// Every file the normal catalogues list, with its catalogue number.
typedef std::map<FileKey, uint8_t> ServerIndex;

class CStreamManagerInterface {
public:
    // Slot 0.
    virtual ~CStreamManagerInterface() {}
    // Slot 1: reads the key catalogues of the Data folder and of the download
    // folder below it and builds the loose-file folder lists.
    virtual void LoadHashFiles() = 0;
    // Slot 2: an image file from a loose folder or a local package, or null
    // (a catalogued file missing here is then requested from the host).
    virtual DataStreamInterface* OpenTextureFile(const char* name, bool loaderThread, int reserved, int textureId,
                                                 int kind) = 0;
    // Slot 3: any other file from a loose folder, or null; the four values
    // after the name are not used.
    virtual DataStreamInterface* OpenDataFile(const char* name, bool unused1, int unused2, int unused3,
                                              int unused4) = 0;
    // Slot 4: a memory stream over a block; 'owns' frees it with array delete.
    virtual DataStreamInterface* CreateMemoryStream(void* data, unsigned size, bool owns) = 0;
    // Slots 5 and 6: the normal catalogues list the file.
    virtual bool HasFileInServer(FileKey key) = 0;
    virtual bool HasFileInServer(const char* name) = 0;
    // Slots 7 and 8: a normal local package holds the file.
    virtual bool HasFileInLocalQar(FileKey key) = 0;
    virtual bool HasFileInLocalQar(const char* name) = 0;
    // Slot 9: the 64-bit name key of the name's bytes as given.
    virtual FileKey GetNameKey(const char* name) = 0;
    // Slot 10: releases the normal texture and data packages.
    virtual void clear() = 0;
    // Slots 11 to 14: ini\launcher.ini, section "Config".
    virtual const char* GetLauncherString(const char* key, const char* defaultValue) = 0;
    virtual int GetLauncherInt(const char* key, int defaultValue) = 0;
    virtual bool SetLauncherString(const char* key, const char* value) = 0;
    virtual bool SetLauncherInt(const char* key, int value) = 0;
    // Slots 15 to 18: ini\OtherConfig.ini.
    virtual const char* GetOtherConfigString(const char* key, const char* defaultValue) = 0;
    virtual int GetOtherConfigInt(const char* key, int defaultValue) = 0;
    virtual bool SetOtherConfigString(const char* key, const char* value) = 0;
    virtual bool SetOtherConfigInt(const char* key, int value) = 0;
    // Slots 19 to 22: ini\GameClient.ini; note the order (read string, write
    // string, read integer, write integer).
    virtual const char* GetGameClientString(const char* key, const char* defaultValue) = 0;
    virtual bool SetGameClientString(const char* key, const char* value) = 0;
    virtual int GetGameClientInt(const char* key, int defaultValue) = 0;
    virtual bool SetGameClientInt(const char* key, int value) = 0;
    // Slot 23: ini/website.ini.
    virtual const char* GetWebsiteString(const char* key, const char* defaultValue) = 0;
    // Slots 24 to 26: a caller-chosen ini file and section.
    virtual void SetCustomIni(const char* section, const char* file) = 0;
    virtual const char* GetCustomString(const char* key, const char* defaultValue) = 0;
    virtual int GetCustomInt(const char* key, int defaultValue) = 0;
    // Slot 27: batched requests sent and not yet answered.
    virtual int GetPendingRequestCount() = 0;
    // Slot 28: answered requests whose file is not yet stored.
    virtual int GetReceivedFileCount() = 0;
    // Slot 29: does nothing.
    virtual void Reserved29() = 0;
    // Slot 30: checks an answer message and moves its file from pending to
    // received; false when the message is refused.
    virtual bool OnDownloadedFile(const void* message, int length) = 0;
    // Slot 31: stores the file of an answer message in its local package;
    // false when nothing was stored.
    virtual bool SaveDownloadedFileToQar(const void* message, int length, DownloadRecord* record) = 0;
    // Slots 32 and 33: whether catalogues are loaded and downloads requested.
    virtual bool IsDownloadEnabled() = 0;
    virtual void SetDownloadEnabled(bool enabled) = 0;
    // Slots 34 to 37: placeholders (0, nothing, false, false).
    virtual int Reserved34() = 0;
    virtual void Reserved35(int value1, int value2, int value3, int value4) = 0;
    virtual bool Reserved36(FileKey key) = 0;
    virtual bool Reserved37(const char* name) = 0;
    // Slot 38: the server index, read in place by the caller.
    virtual ServerIndex* GetServerIndex() = 0;
};
