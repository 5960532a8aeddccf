// Batched download requests and the answers the host hands back: pending
// requests, received files and their store into the local packages.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/DebugTrace.h"
#include "core/Failure.h"
#include "core/Host.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "package/QarFormat.h"
#include "package/QarPath.h"
#include "platform/win/File.h"
#include "platform/win/Folder.h"
#include "platform/win/Time.h"
#include "resource/DownloadMessage.h"
#include "resource/ResourcePath.h"
#include "resource/ResourceReport.h"
#include "resource/StreamManager.h"

// Debug texts of the answer checks: "Hash校验错误:", "数据校验错误:" and
// "收到的文件Hash错误:" in GBK, with the keys as signed 64-bit decimals.
#define RESOURCE_TEXT_KEY_MISMATCH "Hash\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3:%lld,%lld,%.*s"
#define RESOURCE_TEXT_CHECK_MISMATCH "\xCA\xFD\xBE\xDD\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3:%lld,%.*s"
#define RESOURCE_TEXT_NOT_PENDING "\xCA\xD5\xB5\xBD\xB5\xC4\xCE\xC4\xBC\xFE" "Hash\xB4\xED\xCE\xF3:%lld,"

namespace {

constexpr int kNeverRequestedKind = 12;

long long Signed(FileKey key) { return static_cast<long long>(key); }

int NameLength(std::string_view name) { return static_cast<int>(name.size()); }

// The path a received file goes under in a package opened with name keys.
// Keys ignore ASCII case, as the server's names do: an entry the answer's
// key finds already is replaced where it is, under its own name, so one key
// never names two entries.
std::string StoredPath(CQarInterface& package, const std::string& name) {
    QarLink* held = package.FindFile(name.c_str());  // by key
    if (!held || !held->info || !held->parent) return name;
    const std::string folder = package.GetDirectoryPath(held->parent);
    return folder.empty() ? std::string(held->info->name) : folder + "\\" + held->info->name;
}

}  // namespace

void CStreamManager::RequestTextureRange(const char* libraryName, int library, int first, int end, int kind) {
    if (!m_downloadEnabled.load() || !libraryName || kind == kNeverRequestedKind) return;
    try {
        // Indexes are 16 bits in a texture id: the range is clamped to them
        // before the loop, whatever the caller passes.
        first = std::clamp(first, 0, 0xFFFF);
        end = std::clamp(end, 0, 0x10000);
        const uint32_t libraryBits = static_cast<uint32_t>(library) & 0xFFFF;

        std::vector<DownloadRecord> batch;
        std::vector<char> name(std::strlen(libraryName) + 32);
        {
            std::shared_lock<std::shared_mutex> catalogueLock(m_catalogueLock);
            CAutoLock requestLock(m_requestLock);
            for (int i = first; i < end; ++i) {
                std::snprintf(name.data(), name.size(), "%s\\%03d\\%05d.tex", libraryName, i / 100, i);
                FileKey key = GetNameKey(name.data());
                auto listed = m_serverIndex.find(key);
                if (listed == m_serverIndex.end() || m_pendingRequests.count(key)) continue;
                DownloadRecord record{};
                record.textureId = (libraryBits << 16) | static_cast<uint32_t>(i);
                record.key = key;
                record.number = listed->second;
                record.kind = static_cast<uint8_t>(kind);
                record.requestTime = GetTickCount();
                m_pendingRequests[key] = record;
                batch.push_back(record);
            }
            m_pendingCount.store(static_cast<int32_t>(m_pendingRequests.size()));
        }
        // The pending map already holds every key, so nothing is requested
        // twice; the host is called without a lock held.
        CEngineHostInterface* host = GetHost();
        if (!host) return;
        uint8_t message[resource::kRequestBufferSize];
        for (size_t start = 0; start < batch.size(); start += resource::kMaxRequestEntries) {
            size_t count = std::min(resource::kMaxRequestEntries, batch.size() - start);
            size_t length = resource::BuildRequestMessage(batch.data() + start, count, message);
            host->SendDownloadRequest(message, static_cast<int>(length));
        }
    } catch (...) {
        // Texture code takes no exceptions; an allocation failure sends nothing more.
    }
}

int CStreamManager::GetPendingRequestCount() { return m_pendingCount.load(); }

int CStreamManager::GetReceivedFileCount() {
    CAutoLock lock(m_receivedLock);
    return static_cast<int>(m_receivedFiles.size());
}

bool CStreamManager::CheckAnswer(const resource::DownloadAnswer& answer) {
    FileKey computed = ComputeNameKey(answer.name.data(), answer.name.size());
    if (computed != answer.key) {
        DebugTrace(RESOURCE_TEXT_KEY_MISMATCH, Signed(computed), Signed(answer.key), NameLength(answer.name),
                   answer.name.data());
        return false;
    }
    if (!resource::AnswerCheckValueMatches(answer)) {
        DebugTrace(RESOURCE_TEXT_CHECK_MISMATCH, Signed(computed), NameLength(answer.name), answer.name.data());
        return false;
    }
    return true;
}

bool CStreamManager::OnDownloadedFile(const void* message, int length) {
    return Guarded(resource::kSource, "CStreamManager::OnDownloadedFile", resource::kLineOnDownloadedFile, false,
                   [&] {
        resource::DownloadAnswer answer;
        if (!resource::ParseDownloadAnswer(message, length, answer)) return false;
        if (!CheckAnswer(answer)) return false;
        CAutoLock requestLock(m_requestLock);
        auto pending = m_pendingRequests.find(answer.key);
        if (pending == m_pendingRequests.end()) {
            DebugTrace(RESOURCE_TEXT_NOT_PENDING, Signed(answer.key));
            return true;
        }
        {
            CAutoLock receivedLock(m_receivedLock);
            m_receivedFiles[answer.key] = pending->second;
        }
        m_pendingRequests.erase(pending);
        m_pendingCount.store(static_cast<int32_t>(m_pendingRequests.size()));
        return true;
    });
}

bool CStreamManager::SaveDownloadedFileToQar(const void* message, int length, DownloadRecord* record) {
    resource::DownloadAnswer answer;
    if (!resource::ParseDownloadAnswer(message, length, answer)) return false;
    return Guarded(resource::kSource, "CStreamManager::SaveDownloadedFileToQar",
                   resource::kLineSaveDownloadedFileToQar, false, [&] {
        // The answer is checked again whoever passes it, and its name must
        // be a plain package path before it becomes an entry.
        if (!CheckAnswer(answer) || !resource::IsSafePackagePath(answer.name)) return false;
        uint32_t textureId = 0;
        uint32_t number = 0;
        if (record) {
            textureId = record->textureId;
            number = record->number;
        } else {
            CAutoLock receivedLock(m_receivedLock);
            auto received = m_receivedFiles.find(answer.key);
            if (received == m_receivedFiles.end()) return false;
            textureId = received->second.textureId;
            number = received->second.number;
        }
        if (!StoreAnswer(answer, textureId, number)) return false;
        if (!record) {
            // The entry goes only once its file is stored.
            CAutoLock receivedLock(m_receivedLock);
            m_receivedFiles.erase(answer.key);
        }
        return true;
    });
}

bool CStreamManager::StoreAnswer(const resource::DownloadAnswer& answer, uint32_t textureId, uint32_t number) {
    const std::string name(answer.name);
    if (textureId == 0 && name.find("mask\\") != std::string::npos) return false;
    const bool unpack = (answer.flags & resource::kFlagChunkForm) && (answer.flags & resource::kFlagUnpackWhenStored);

    std::shared_lock<std::shared_mutex> catalogueLock(m_catalogueLock);
    const PackageList& list = textureId != 0 ? m_texturePackages : m_dataPackages;
    PackageRecord* target = nullptr;
    for (const auto& candidate : list) {
        if (static_cast<uint32_t>(candidate->number) == number) {
            target = candidate.get();
            break;
        }
    }
    if (!target) return false;
    CAutoLock packageLock(m_packageLock);
    if (!target->open && !CreateRecordPackage(*target)) return false;
    if (!target->writable && !OpenRecordForWriting(*target)) {
        // Another client still holds the package: the file is kept loose
        // beside it, where every lookup looks first.
        std::vector<uint8_t> unpacked;
        uint64_t total = answer.dataSize;
        if (unpack && !qar::WalkChunks(answer.data, answer.dataSize, total, &unpacked)) return false;
        return unpack ? StoreLooseFile(*target, name, unpacked.data(), unpacked.size())
                      : StoreLooseFile(*target, name, answer.data, answer.dataSize);
    }
    // Committed at once, so a stored file survives a crash of the client;
    // the file counts as stored only once its commit succeeded.
    CQar& package = *target->package;
    const std::string path = StoredPath(package, name);
    package.SetAutoCommit(false);
    const bool stored =
        package.AddFileFromMemory(path.c_str(), answer.data, answer.dataSize, false, false, unpack) && package.Commit();
    package.SetAutoCommit(true);
    if (!stored) {
        // A failed commit ends writing, and the tree may hold what was never
        // committed: the package is opened afresh from what the disk holds.
        package.Close();
        target->open = target->writable = false;
        OpenRecordPackage(*target);
    }
    return stored;
}

bool CStreamManager::StoreLooseFile(const PackageRecord& record, const std::string& name, const uint8_t* data,
                                    size_t size) {
    // The catalogue's loose folder is the package path without ".qar". The
    // name was checked as a plain package path; its folders are opened one
    // by one below that folder, never through a symbolic link, and the file
    // appears whole or not at all.
    const std::string& package = record.fullPath;
    if (package.size() < 4) return false;
    const std::string folder = package.substr(0, package.size() - 4);
    if (!CreateDirectoryTree(folder.c_str())) return false;
    std::vector<std::string> parts;
    qar::ForEachName(name, [&](std::string_view part) {
        parts.emplace_back(part);
        return true;
    });
    std::vector<std::unique_ptr<platform::CFolder>> chain;
    chain.push_back(std::make_unique<platform::CFolder>());
    if (!chain.back()->Open(folder.c_str())) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto child = std::make_unique<platform::CFolder>();
        if (!child->OpenChild(*chain.back(), parts[i].c_str())) return false;
        chain.push_back(std::move(child));
    }
    platform::CFolder& parent = *chain.back();
    std::string temporary;
    int fd = parent.CreateTemporary(temporary);
    if (fd < 0) return false;
    // Synced before the rename: a name never stands for a file whose data
    // has not reached the disk.
    bool written = platform::WriteAll(fd, data, size) && platform::SyncFile(fd);
    if (close(fd) != 0) written = false;
    if (written && parent.Replace(temporary, parts.back().c_str())) return true;
    parent.Remove(temporary);
    return false;
}
