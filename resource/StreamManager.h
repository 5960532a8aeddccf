// CStreamManager: the engine's resource manager. It knows the client folder
// and its configuration files, keeps the key catalogues of what the server
// holds with one package record per catalogue, finds files as loose files or
// in the local packages, asks the host to download what is missing, and
// stores what the host receives.
//
// Uses: the host (client folder, download requests); no other component.
//
// Locks, always taken in this order and never the other way round:
//   catalogue lock (shared/exclusive): the package lists, the two indexes
//       and the folder lists. LoadHashFiles and clear take it exclusively
//       for the moment they change them; every lookup holds it shared.
//   package lock (re-entrant): every call into a record's package object.
//   request lock: the pending requests.
//   received lock: the received files (taken inside the request lock by
//       OnDownloadedFile).
// No lock is held while the host is called, except that OpenTextureFile
// serialises its RequestDownload calls among themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/StreamManagerInterface.h"
#include "platform/win/FolderIndex.h"
#include "platform/win/Thread.h"

class CQar;
class CEngineHostInterface;
namespace resource {
struct DownloadAnswer;
}

// One key catalogue and its local package.
struct PackageRecord {
    PackageRecord();
    ~PackageRecord();
    PackageRecord(const PackageRecord&) = delete;
    PackageRecord& operator=(const PackageRecord&) = delete;

    // Read handles of the package file: 1 for the host's main thread, 2 for
    // the texture loader thread. Streams over package entries share them, so
    // a handle stays open until the last such stream is gone.
    std::shared_ptr<FILE> readHandle1;
    std::shared_ptr<FILE> readHandle2;
    std::unique_ptr<CQar> package;  // growth step 0x1400000
    std::string fullPath;           // catalogue path without ".hash": root\Data\Texture1.qar
    std::string packageName;        // Texture1.qar
    int32_t number = 0;             // catalogue number
    bool open = false;              // the package is open for lookups
    // Open for writing too. A second client on the same folder finds the
    // write lock held by the first and opens the package read-only: its
    // lookups still find every file, and what it receives is kept as loose
    // files until it gets the lock (StoreAnswer).
    bool writable = false;
};

typedef std::vector<std::unique_ptr<PackageRecord>> PackageList;

class CStreamManager : public CStreamManagerInterface {
public:
    CStreamManager();
    ~CStreamManager() override;
    CStreamManager(const CStreamManager&) = delete;
    CStreamManager& operator=(const CStreamManager&) = delete;

    void LoadHashFiles() override;
    DataStreamInterface* OpenTextureFile(const char* name, bool loaderThread, int reserved, int textureId,
                                         int kind) override;
    DataStreamInterface* OpenDataFile(const char* name, bool unused1, int unused2, int unused3, int unused4) override;
    DataStreamInterface* CreateMemoryStream(void* data, unsigned size, bool owns) override;
    bool HasFileInServer(FileKey key) override;
    bool HasFileInServer(const char* name) override;
    bool HasFileInLocalQar(FileKey key) override;
    bool HasFileInLocalQar(const char* name) override;
    FileKey GetNameKey(const char* name) override;
    void clear() override;
    const char* GetLauncherString(const char* key, const char* defaultValue) override;
    int GetLauncherInt(const char* key, int defaultValue) override;
    bool SetLauncherString(const char* key, const char* value) override;
    bool SetLauncherInt(const char* key, int value) override;
    const char* GetOtherConfigString(const char* key, const char* defaultValue) override;
    int GetOtherConfigInt(const char* key, int defaultValue) override;
    bool SetOtherConfigString(const char* key, const char* value) override;
    bool SetOtherConfigInt(const char* key, int value) override;
    const char* GetGameClientString(const char* key, const char* defaultValue) override;
    bool SetGameClientString(const char* key, const char* value) override;
    int GetGameClientInt(const char* key, int defaultValue) override;
    bool SetGameClientInt(const char* key, int value) override;
    const char* GetWebsiteString(const char* key, const char* defaultValue) override;
    void SetCustomIni(const char* section, const char* file) override;
    const char* GetCustomString(const char* key, const char* defaultValue) override;
    int GetCustomInt(const char* key, int defaultValue) override;
    int GetPendingRequestCount() override;
    int GetReceivedFileCount() override;
    void Reserved29() override;
    bool OnDownloadedFile(const void* message, int length) override;
    bool SaveDownloadedFileToQar(const void* message, int length, DownloadRecord* record) override;
    bool IsDownloadEnabled() override;
    void SetDownloadEnabled(bool enabled) override;
    int Reserved34() override;
    void Reserved35(int value1, int value2, int value3, int value4) override;
    bool Reserved36(FileKey key) override;
    bool Reserved37(const char* name) override;
    ServerIndex* GetServerIndex() override;

    // Asks the host for every image of library 'library' with index first to
    // end - 1 that the server lists and that is not already pending, in
    // messages of at most 71 entries. Called by the texture manager.
    void RequestTextureRange(const char* libraryName, int library, int first, int end, int kind);

    // The configuration file paths (empty when refused).
    const char* GetLauncherFile() const { return m_launcherFile; }
    const char* GetOtherConfigFile() const { return m_otherFile; }
    const char* GetGameClientFile() const { return m_gameClientFile; }
    const char* GetWebsiteFile() const { return m_websiteFile; }

    // The catalogue numbers past which catalogues are refused: the indexes
    // keep one byte per key.
    static constexpr int kMaxCatalogues = 255;

private:
    // Lists of package records, as AddHash and Add name them.
    enum { kTextureList, kCustomTextureList, kDataList, kCustomDataList };
    // Local packages: 1 MiB data area when created, growing by 20 MiB.
    static constexpr uint64_t kPackageDataAreaSize = 0x100000;
    static constexpr uint32_t kPackageGrowSize = 0x1400000;

    // Catalogues being loaded: built without any lock, then published.
    struct CatalogueLoad;
    // Where a missing file is requested from.
    struct DownloadTarget {
        std::string lower;  // the name with ASCII capitals made small
        FileKey key = 0;
        bool custom = false;
        std::string stem;  // package name without ".qar"
    };

    void CopyGameClientIniToSubFolder(CEngineHostInterface* host);
    void LoadCatalogues();
    bool AddHash(const std::string& path, CatalogueLoad& load, int list, int number);
    bool AddCatalogue(const std::string& path, CatalogueLoad& load, int list, int number, const char* function,
                      int line);
    bool Add(const char* packagePath, CatalogueLoad& load, int list, int number);
    static void OpenRecordPackage(PackageRecord& record);
    static bool CreateRecordPackage(PackageRecord& record);
    static bool OpenRecordForWriting(PackageRecord& record);
    static bool StoreLooseFile(const PackageRecord& record, const std::string& name, const uint8_t* data,
                               size_t size);
    static void SortTexturePackages(PackageList& list);

    bool FindDownloadPath(const char* name, bool texture, DownloadTarget& target);
    static std::string DownloadPath(const DownloadTarget& target);
    bool HasFileInLocalQarLocked(FileKey key);
    bool CheckAnswer(const resource::DownloadAnswer& answer);
    bool StoreAnswer(const resource::DownloadAnswer& answer, uint32_t textureId, uint32_t number);

    void ApplyUpdatePackages();

    PackageList m_texturePackages;
    PackageList m_customTexturePackages;
    PackageList m_dataPackages;
    PackageList m_customDataPackages;
    std::vector<std::string> m_textureFolders;
    std::vector<std::string> m_dataFolders;
    // The loose files below the folders above, kept fresh by the platform.
    platform::CFolderIndex m_textureIndex;
    platform::CFolderIndex m_dataIndex;
    std::map<FileKey, DownloadRecord> m_pendingRequests;
    std::map<FileKey, DownloadRecord> m_receivedFiles;
    ServerIndex m_serverIndex;
    ServerIndex m_customIndex;

    std::shared_mutex m_catalogueLock;
    CCriticalSection m_packageLock;
    CCriticalSection m_requestLock;
    CCriticalSection m_receivedLock;
    CCriticalSection m_requestDownloadLock;  // re-entrant: the host may request again from its callback

    std::atomic<int32_t> m_pendingCount{0};
    char m_launcherFile[512] = {};
    char m_otherFile[512] = {};
    char m_gameClientFile[512] = {};
    char m_websiteFile[512] = {};
    char m_customFile[512] = {};
    char m_customSection[64] = {};
    char m_configSection[64] = {};
    std::atomic<bool> m_downloadEnabled{false};
    bool m_skipPendingDownloads = false;

    // One buffer per file for the string getters.
    char m_launcherValue[256] = {};
    char m_otherValue[256] = {};
    char m_gameClientValue[256] = {};
    char m_websiteValue[256] = {};
    char m_customValue[256] = {};

};
