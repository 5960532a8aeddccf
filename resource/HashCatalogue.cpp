// Key catalogues: LoadHashFiles and the registration of one package record
// per catalogue, the sorting of the texture packages, and the server index.
//
// A catalogue (Data\Texture*.hash, Data\Data*.hash and the same below the
// download folder) is a 16-byte header whose first u32 is 0x68617368,
// followed by 8-byte keys up to the end of the file. Catalogues are numbered
// in load order from 1; the indexes keep the number in one byte, so
// catalogues past the 255th are refused.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/DebugTrace.h"
#include "core/Failure.h"
#include "core/Host.h"
#include "package/KeyCatalogue.h"
#include "package/Qar.h"
#include "platform/win/File.h"
#include "resource/ResourcePath.h"
#include "resource/ResourceReport.h"
#include "resource/StreamManager.h"

namespace {

constexpr size_t kKeysPerRead = 1000;  // 8000 bytes per read
constexpr const char* kDefaultClientFolder = "..\\QuayArdent";
constexpr size_t kCatalogueSuffixLength = 9;  // ".qar.hash"

struct FileCloser {
    void operator()(FILE* file) const {
        if (file) std::fclose(file);
    }
};

std::shared_ptr<FILE> OpenReadHandle(const std::string& path) {
    FILE* file = platform::OpenFile(path.c_str(), "rb");
    if (!file) return nullptr;
    return std::shared_ptr<FILE>(file, FileCloser());
}

// The catalogue files of one search, directories left out, in listing order.
std::vector<std::string> ListCatalogues(const std::string& pattern) {
    std::vector<std::string> names;
    for (const platform::FindData& found : platform::FindFiles(pattern.c_str())) {
        if (!found.isDirectory) names.push_back(found.name);
    }
    return names;
}

// The sort number of a package name: everything but digits and '+' removed,
// the rest read as atoi reads it, clamped to the range of int.
int SortNumber(const std::string& packageName) {
    std::string kept;
    for (char c : packageName) {
        if ((c >= '0' && c <= '9') || c == '+') kept.push_back(c);
    }
    size_t i = 0;
    if (i < kept.size() && kept[i] == '+') ++i;
    long long value = 0;
    for (; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) {
        value = value * 10 + (kept[i] - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

// What one LoadHashFiles collects before it is published.
struct CStreamManager::CatalogueLoad {
    PackageList lists[4];                       // indexed by eList
    std::vector<std::string> registered[4];     // full paths registered before this load
    ServerIndex serverIndex;
    ServerIndex customIndex;
    std::vector<std::string> textureFolders;
    std::vector<std::string> dataFolders;
};

void CStreamManager::LoadHashFiles() {
    // The catalogue steps report their own failures; whatever else fails
    // here (the host's answers, allocation) leaves the catalogues as they
    // were and never reaches the caller.
    try {
        LoadCatalogues();
    } catch (...) {
    }
}

void CStreamManager::LoadCatalogues() {
    CEngineHostInterface* host = GetHost();
    std::string root = host ? std::string(host->GetClientFolder() ? host->GetClientFolder() : "")
                            : std::string(kDefaultClientFolder);
    // The download folder names a folder below root\Data; one that is blank,
    // absolute or climbs out with ".." is not searched. Without a host there
    // is no download folder.
    auto customFolder = [&](std::string& custom) {
        if (!host) return false;
        const char* text = host->GetDownloadFolder();
        if (!resource::IsFolderBelowClient(text)) return false;
        custom = text;
        return true;
    };

    CatalogueLoad load;
    {
        std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
        const PackageList* lists[4] = {&m_texturePackages, &m_customTexturePackages, &m_dataPackages,
                                       &m_customDataPackages};
        for (int i = 0; i < 4; ++i) {
            for (const auto& record : *lists[i]) load.registered[i].push_back(record->fullPath);
        }
    }

    std::string custom;
    bool hasCustom = customFolder(custom);
    const std::string data = root + "\\Data\\";
    if (m_downloadEnabled.load()) {
        int n = 1;
        auto each = [&](const std::string& folder, const char* pattern, int list) {
            for (const std::string& name : ListCatalogues(folder + pattern)) {
                if (n > kMaxCatalogues) {
                    DebugTrace("LoadHashFiles: catalogue %d refused, only %d can be told apart: %s%s", n,
                               kMaxCatalogues, folder.c_str(), name.c_str());
                } else {
                    AddHash(folder + name, load, list, n);
                }
                ++n;
            }
        };
        each(data, "Texture*.hash", kTextureList);
        if (hasCustom) each(data + custom + "\\", "Texture*.hash", kCustomTextureList);
        each(data, "Data*.hash", kDataList);
        if (hasCustom) each(data + custom + "\\", "Data*.hash", kCustomDataList);
    }

    // The loose-file folders, custom folders first, whether or not any
    // catalogue was read.
    hasCustom = customFolder(custom);
    auto folders = [&](const char* pattern, std::vector<std::string>& out) {
        std::vector<std::string> searches;
        if (hasCustom) searches.push_back(data + custom + "\\");
        searches.push_back(data);
        for (const std::string& folder : searches) {
            for (const std::string& name : ListCatalogues(folder + pattern)) {
                if (name.size() < kCatalogueSuffixLength) continue;
                out.push_back(folder + name.substr(0, name.size() - kCatalogueSuffixLength));
            }
        }
    };
    folders("Texture*.hash", load.textureFolders);
    folders("Data*.hash", load.dataFolders);

    std::unique_lock<std::shared_mutex> lock(m_catalogueLock);
    PackageList* lists[4] = {&m_texturePackages, &m_customTexturePackages, &m_dataPackages, &m_customDataPackages};
    for (int i = 0; i < 4; ++i) {
        for (auto& record : load.lists[i]) lists[i]->push_back(std::move(record));
    }
    SortTexturePackages(m_texturePackages);
    for (const auto& [key, number] : load.serverIndex) m_serverIndex[key] = number;
    for (const auto& [key, number] : load.customIndex) m_customIndex[key] = number;
    m_textureFolders.insert(m_textureFolders.end(), load.textureFolders.begin(), load.textureFolders.end());
    m_dataFolders.insert(m_dataFolders.end(), load.dataFolders.begin(), load.dataFolders.end());
    m_textureIndex.SetFolders(m_textureFolders);
    m_dataIndex.SetFolders(m_dataFolders);
}

bool CStreamManager::AddHash(const std::string& path, CatalogueLoad& load, int list, int number) {
    switch (list) {
        case kCustomTextureList:
            return AddCatalogue(path, load, list, number, "CStreamManager::AddGmCustomTexHash",
                                resource::kLineAddGmCustomTexHash);
        case kCustomDataList:
            return AddCatalogue(path, load, list, number, "CStreamManager::AddGmCustomDatHash",
                                resource::kLineAddGmCustomDatHash);
        default:
            return AddCatalogue(path, load, list, number, "CStreamManager::AddHash", resource::kLineAddHash);
    }
}

bool CStreamManager::AddCatalogue(const std::string& path, CatalogueLoad& load, int list, int number,
                                  const char* function, int line) {
    return Guarded(resource::kSource, function, line, false, [&] {
        std::unique_ptr<FILE, FileCloser> file(platform::OpenFile(path.c_str(), "rb"));
        if (!file) return false;
        uint8_t header[16];
        if (std::fread(header, 1, 4, file.get()) != 4 || ReadU32(header) != KEY_CATALOGUE_MAGIC) return false;
        // The header's other words (version, count) are not needed: keys run
        // to the end of the file, a trailing partial key ignored.
        size_t ignored = std::fread(header + 4, 1, 12, file.get());
        (void)ignored;
        ServerIndex& index = (list == kCustomTextureList || list == kCustomDataList) ? load.customIndex
                                                                                       : load.serverIndex;
        std::vector<uint8_t> keys(kKeysPerRead * 8);
        for (;;) {
            size_t count = std::fread(keys.data(), 8, kKeysPerRead, file.get());
            if (count == 0) break;
            for (size_t i = 0; i < count; ++i) index[ReadU64(keys.data() + 8 * i)] = static_cast<uint8_t>(number);
        }
        file.reset();
        size_t dot = path.rfind('.');
        if (dot == std::string::npos) return true;
        Add(path.substr(0, dot).c_str(), load, list, number);
        return true;
    });
}

bool CStreamManager::Add(const char* packagePath, CatalogueLoad& load, int list, int number) {
    return Guarded(resource::kSource, "CStreamManager::Add", resource::kLineAdd, false, [&] {
        if (!packagePath) return false;
        const std::string path(packagePath);
        for (const std::string& known : load.registered[list]) {
            if (known == path) return false;
        }
        for (const auto& record : load.lists[list]) {
            if (record->fullPath == path) return false;
        }
        auto record = std::make_unique<PackageRecord>();
        record->package = std::make_unique<CQar>();
        record->package->SetGrowSize(kPackageGrowSize);
        std::string forward = resource::ForwardSlashes(path);
        size_t slash = forward.rfind('/');
        record->packageName = slash == std::string::npos ? forward : forward.substr(slash + 1);
        record->fullPath = path;
        record->number = number;
        // Only the normal packages are read from and stored into.
        if (list == kTextureList || list == kDataList) OpenRecordPackage(*record);
        load.lists[list].push_back(std::move(record));
        return true;
    });
}

void CStreamManager::OpenRecordPackage(PackageRecord& record) {
    if (!platform::FileExists(record.fullPath.c_str())) return;
    // Lookups go by key, so they ignore ASCII case as the server's names do.
    // When the package cannot be opened for writing (another client on this
    // folder holds it), it is opened read-only for lookups.
    const char* path = record.fullPath.c_str();
    record.writable = record.package->Open(path, 0, QAR_OPEN_WRITE | QAR_OPEN_NAME_KEYS);
    if (!record.writable && !record.package->Open(path, 0, QAR_OPEN_TREE | QAR_OPEN_NAME_KEYS)) return;
    record.open = true;
    record.readHandle1 = OpenReadHandle(record.fullPath);
    record.readHandle2 = OpenReadHandle(record.fullPath);
}

bool CStreamManager::OpenRecordForWriting(PackageRecord& record) {
    // A separate object, so that while the lock is still held elsewhere the
    // read-only view stays as it is and the attempt costs one open.
    auto writer = std::make_unique<CQar>();
    writer->SetGrowSize(kPackageGrowSize);
    if (!writer->Open(record.fullPath.c_str(), 0, QAR_OPEN_WRITE | QAR_OPEN_NAME_KEYS)) return false;
    record.package = std::move(writer);
    record.writable = true;
    return true;
}

bool CStreamManager::CreateRecordPackage(PackageRecord& record) {
    // Never over an existing file: one that did not open is kept as it is.
    if (!record.package->Create(record.fullPath.c_str(), kPackageDataAreaSize, true)) return false;
    record.package->Close();
    OpenRecordPackage(record);
    return record.open;
}

void CStreamManager::SortTexturePackages(PackageList& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return SortNumber(a->packageName) > SortNumber(b->packageName);
    });
}

bool CStreamManager::HasFileInServer(FileKey key) {
    return Guarded(resource::kSource, "CStreamManager::HasFileInServer", resource::kLineHasFileInServer, false, [&] {
        std::shared_lock<std::shared_mutex> lock(m_catalogueLock);
        return m_serverIndex.count(key) != 0;
    });
}

bool CStreamManager::HasFileInServer(const char* name) {
    if (!name) return false;
    return HasFileInServer(GetNameKey(name));
}
