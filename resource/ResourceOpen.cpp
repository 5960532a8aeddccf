// Opening resources: loose files first, then the local packages, and for a
// file that is missing here but listed by a catalogue, a download request to
// the host.
#include <cstring>

#include "core/Failure.h"
#include "core/Host.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "platform/win/File.h"
#include "resource/ResourcePath.h"
#include "resource/ResourceReport.h"
#include "resource/StreamManager.h"
#include "stream/FileStream.h"
#include "stream/MemoryStream.h"

namespace {

// A window over a package entry that keeps the record's read handle open
// for as long as the stream lives, so releasing the packages (clear) never
// closes a handle under a stream that is still being read.
class CPackageEntryStream : public CFileStream {
public:
    CPackageEntryStream(std::shared_ptr<FILE> handle, unsigned offset, unsigned size)
        : CFileStream(handle.get(), offset, size, false), m_handle(std::move(handle)) {}

private:
    std::shared_ptr<FILE> m_handle;
};

// Package name without its last four characters (".qar").
std::string PackageStem(const std::string& packageName) {
    return packageName.size() >= 4 ? packageName.substr(0, packageName.size() - 4) : std::string();
}

const PackageRecord* FindRecord(const PackageList& list, uint8_t number) {
    for (const auto& record : list) {
        if (record->number == number) return record.get();
    }
    return nullptr;
}

// The stream is a window over the whole file sized from the open's own
// check, so a hit costs one fstat, not a second one in the stream.
DataStreamInterface* OpenLooseFile(platform::CFolderIndex& folders, const char* name) {
    int64_t size = 0;
    FILE* file = folders.OpenFirst(name, &size);
    if (!file) return nullptr;
    const unsigned whole = size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<unsigned>(size);
    return new CFileStream(file, 0, whole, true);
}

}  // namespace

bool CStreamManager::FindDownloadPath(const char* name, bool texture, DownloadTarget& target) {
    target.lower = resource::ServerLower(name);
    target.key = GetNameKey(target.lower.c_str());
    std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
    const PackageList& customList = texture ? m_customTexturePackages : m_customDataPackages;
    const PackageList& normalList = texture ? m_texturePackages : m_dataPackages;
    auto custom = m_customIndex.find(target.key);
    if (custom != m_customIndex.end()) {
        const PackageRecord* record = FindRecord(customList, custom->second);
        if (!record) return false;
        target.custom = true;
        target.stem = PackageStem(record->packageName);
        return true;
    }
    auto normal = m_serverIndex.find(target.key);
    if (normal == m_serverIndex.end()) return false;
    const PackageRecord* record = FindRecord(normalList, normal->second);
    if (!record) return false;
    target.custom = false;
    target.stem = PackageStem(record->packageName);
    return true;
}

std::string CStreamManager::DownloadPath(const DownloadTarget& target) {
    std::string path;
    if (target.custom) {
        CEngineHostInterface* host = GetHost();
        const char* folder = host ? host->GetDownloadFolder() : nullptr;
        path = std::string(folder ? folder : "") + "\\";
    }
    path += target.stem + "\\" + target.lower;
    return resource::ServerSlashes(path);
}

DataStreamInterface* CStreamManager::OpenTextureFile(const char* name, bool loaderThread, int, int textureId, int) {
    return Guarded(resource::kSource, "CStreamManager::OpenTextureFile", resource::kLineOpenTextureFile,
                   static_cast<DataStreamInterface*>(nullptr), [&]() -> DataStreamInterface* {
        // Names reach here from the host and the texture tables; one that
        // could address a file outside the folders is neither opened nor
        // requested.
        if (!resource::IsSafeResourceName(name)) return nullptr;
        {
            std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
            if (DataStreamInterface* stream = OpenLooseFile(m_textureIndex, name)) return stream;

            // The main thread reads with channel 2 and read handle 1, the
            // loader thread with channel 1 and read handle 2. Packages look
            // names up by key: it is computed once for all of them.
            const int channel = loaderThread ? 1 : 2;
            const FileKey key = ComputeNameKey(name);
            CAutoLock packageLock(m_packageLock);
            for (const auto& record : m_texturePackages) {
                const std::shared_ptr<FILE>& handle = loaderThread ? record->readHandle2 : record->readHandle1;
                if (!handle || !record->package->OpenEntry(record->package->FindLocationByKey(key), channel)) continue;
                int64_t offset = record->package->GetEntryOffset(channel);
                uint32_t size = record->package->GetEntrySize(channel);
                record->package->CloseEntry(channel);
                // Window streams address the first 4 GiB of a file.
                if (offset < 0 || offset > static_cast<int64_t>(UINT32_MAX)) continue;
                return new CPackageEntryStream(handle, static_cast<unsigned>(offset), size);
            }
        }

        if (!m_downloadEnabled.load()) return nullptr;
        DownloadTarget target;
        if (!FindDownloadPath(name, true, target)) return nullptr;
        std::string path = DownloadPath(target);
        // Requests of this slot reach the host one at a time, on whichever
        // thread; no lock of the bookkeeping is held during the call.
        CAutoLock serial(m_requestDownloadLock);
        if (CEngineHostInterface* host = GetHost()) {
            host->RequestDownload(path, textureId, static_cast<int>(static_cast<uint32_t>(target.key)),
                                  static_cast<int>(static_cast<uint32_t>(target.key >> 32)), target.custom ? 1 : 0);
        }
        return nullptr;
    });
}

DataStreamInterface* CStreamManager::OpenDataFile(const char* name, bool, int, int, int) {
    return Guarded(resource::kSource, "CStreamManager::OpenDataFile", resource::kLineOpenDataFile,
                   static_cast<DataStreamInterface*>(nullptr), [&]() -> DataStreamInterface* {
        if (!resource::IsSafeResourceName(name)) return nullptr;
        {
            std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
            if (DataStreamInterface* stream = OpenLooseFile(m_dataIndex, name)) return stream;
        }
        // Data files are never read from a package; a catalogued one is
        // requested whatever the download flag says.
        DownloadTarget target;
        if (!FindDownloadPath(name, false, target)) return nullptr;
        std::string path = DownloadPath(target);
        if (CEngineHostInterface* host = GetHost()) {
            host->RequestDownload(path, -1, static_cast<int>(static_cast<uint32_t>(target.key)),
                                  static_cast<int>(static_cast<uint32_t>(target.key >> 32)), 0);
        }
        return nullptr;
    });
}

DataStreamInterface* CStreamManager::CreateMemoryStream(void* data, unsigned size, bool owns) {
    return new (std::nothrow) CMemoryStream(data, size, owns);
}

bool CStreamManager::HasFileInLocalQarLocked(FileKey key) {
    for (const PackageList* list : {&m_dataPackages, &m_texturePackages}) {
        for (const auto& record : *list) {
            if (record->package->FindLocationByKey(key)) return true;
        }
    }
    return false;
}

bool CStreamManager::HasFileInLocalQar(FileKey key) {
    return Guarded(resource::kSource, "CStreamManager::HasFileInLocalQar", resource::kLineHasFileInLocalQarByKey,
                   false, [&] {
        std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
        CAutoLock packageLock(m_packageLock);
        return HasFileInLocalQarLocked(key);
    });
}

bool CStreamManager::HasFileInLocalQar(const char* name) {
    if (!name) return false;
    return Guarded(resource::kSource, "CStreamManager::HasFileInLocalQar", resource::kLineHasFileInLocalQarByName,
                   false, [&] {
        std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
        CAutoLock packageLock(m_packageLock);
        return HasFileInLocalQarLocked(GetNameKey(name));
    });
}
