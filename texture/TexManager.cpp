/*
 * Caches decoded textures by a 32-bit id built from a library number and an index, and loads
 * misses either on the caller's thread or on one background loader thread. Async requests go into
 * per-kind queues under m_requestLock. The loader takes the lowest-numbered non-empty kind first,
 * opens the file through the opener or the stream manager, decodes it, and posts the outcome to
 * m_results under m_resultLock. Each lookup first folds those results into m_cache through
 * CollectResults. Cached textures sit on a least-recently-used list, and m_memoryUsed is held
 * against m_memoryLimit by evicting from the oldest end before a new async request. Entries
 * without a texture keep a mark (queued, waiting, failed or failed-no-server) that decides whether
 * a repeat request loads again.
 */
#include "texture/TexManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/DebugTrace.h"
#include "resource/StreamManager.h"
#include "stream/MemoryStream.h"
#include "texture/LibraryTable.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"

namespace {

// 32767 * 65536 + 65535 = 2147483647, so every id MakeId returns fits a positive int32.
constexpr int kMaxLibrary = 32767;
constexpr int64_t kIndexEnd = 65536;
// Id ranges from the host cover at most this many ids per call.
constexpr int64_t kMaxIdsPerRange = 65536;
// Whatever the limit is set to later, no one image the decoder builds holds
// more than the cache holds by default.
static_assert(kMaxImageBytes == CTexManager::kDefaultMemoryLimit);

const std::string* LibraryName(int library) {
    const auto& table = LibraryTable();
    auto it = table.find(library);
    return it == table.end() ? nullptr : &it->second;
}

// Bounds range loops to 0..65536: -5 becomes 0 and 70000 becomes 65536, so one call touches at
// most 65536 indexes.
int64_t ClampIndex(int value) { return std::clamp<int64_t>(value, 0, kIndexEnd); }

// Calls ask(id) for each id of [first, end), at most kMaxIdsPerRange of them.
template <typename Ask>
void ForEachId(int32_t first, int32_t end, Ask ask) {
    // Worked in 64 bits so first + 65536 cannot overflow: first = INT32_MAX - 10 with end =
    // INT32_MAX visits 10 ids; end <= first visits none.
    const int64_t stop = std::min<int64_t>(end, int64_t(first) + kMaxIdsPerRange);
    for (int64_t id = first; id < stop; ++id) ask(static_cast<int32_t>(id));
}

}  // namespace

CTexManager::CTexManager(CStreamManager* resources) : m_resources(resources) {
    // Started in the body, so every member the loader reads is already constructed.
    m_loader = std::thread([this] { LoaderMain(); });
}

CTexManager::~CTexManager() {
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        // Set under the lock that the loader's wait predicate reads, so the wakeup cannot be
        // missed.
        m_stop = true;
    }
    m_requestSignal.notify_all();
    if (m_loader.joinable()) m_loader.join();
    // Runs after the join, so the loader's last posted result is collected and released with the
    // rest.
    ClearCache();
    if (m_memoryUsed != 0) DebugTrace("TexMem leak!\n");
}

int32_t CTexManager::MakeId(int library, int index) {
    if (library < 0 || library > kMaxLibrary) return -1;
    // The index is masked, not checked: library 3, index 7 gives 196615; index 65537 wraps to 1
    // and -1 to 65535.
    return static_cast<int32_t>(library * 65536 + (index & 0xFFFF));
}

std::string CTexManager::TexturePath(int32_t id) {
    const std::string* name = LibraryName(id >> 16);
    if (!name) return {};
    const int index = id & 0xFFFF;
    char buffer[64];
    // Groups files in folders of 100: index 1234 gives "<name>\012\01234.tex". snprintf cuts
    // longer paths at 63 characters.
    std::snprintf(buffer, sizeof buffer, "%s\\%03d\\%05d.tex", name->c_str(), index / 100, index);
    return buffer;
}

void CTexManager::SetOpener(Opener opener) {
    std::lock_guard<std::mutex> lock(m_openerLock);
    m_opener = std::move(opener);
}

CTextureD3D* CTexManager::LoadFromStream(DataStreamInterface* stream) {
    if (!stream) return nullptr;
    CTextureD3D* texture = DecodeTex(*stream);
    // The stream is owned from here on and deleted whether or not decoding succeeded.
    delete stream;
    return texture;
}

CTextureD3D* CTexManager::Load(int32_t id, bool loaderThread, int kind) {
    const std::string name = TexturePath(id);
    if (name.empty()) return nullptr;
    Opener opener;
    {
        std::lock_guard<std::mutex> lock(m_openerLock);
        // Copied under the lock so the open itself runs unlocked while the loader thread may be
        // using the same opener.
        opener = m_opener;
    }
    DataStreamInterface* stream = nullptr;
    if (opener) stream = opener(name.c_str(), loaderThread, id, kind);
    else if (m_resources)
        stream = static_cast<CStreamManagerInterface*>(m_resources)->OpenTextureFile(name.c_str(), loaderThread, 0, id,
                                                                                     kind);
    return LoadFromStream(stream);
}

void CTexManager::AddOwnMemory(int64_t bytes) {
    m_ownMemory += bytes;
    m_ownMemoryPeak = std::max(m_ownMemoryPeak, m_ownMemory);
}

void CTexManager::AddToCache(int32_t id, sEntry_t& entry, CTextureD3D* texture) {
    // Only adds to the cache total; nothing is evicted until the next async request.
    m_memoryUsed += texture->GetMemorySize();
    entry.texture = texture;
    entry.id = id;
    m_recent.PushNewest(&entry);
}

void CTexManager::CollectResults() {
    std::vector<sResult_t> results;
    {
        std::lock_guard<std::mutex> lock(m_resultLock);
        // Swapped out so the loader and DecodeTexture are blocked only for the swap, not while
        // entries are updated.
        results.swap(m_results);
    }
    // Newest first, as the list has always been taken.
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        // operator[] creates an entry for an id never requested, such as one fed in through
        // DecodeTexture.
        sEntry_t& entry = m_cache[it->id];
        if (it->texture) {
            if (!entry.texture) {
                AddToCache(it->id, entry, it->texture);
            } else {
                // The id already holds a texture, for example one GetTextureNow loaded on this
                // thread while the queued load ran, so the second copy is released.
                CTextureInterface* extra = it->texture;
                ReleaseTexture(&extra);
            }
        } else if (it->mark == kWaiting) {
            if (!entry.texture) entry.mark = kWaiting;
        } else if (!entry.texture && entry.mark == kQueued) {
            entry.mark = kFailed;
        }
    }
}

void CTexManager::Evict() {
    while (m_memoryUsed > m_memoryLimit) {
        std::lock_guard<std::mutex> lock(m_resultLock);
        sEntry_t* oldest = m_recent.Oldest();
        if (!oldest) break;
        m_recent.Unlink(oldest);
        // Taken before the erase, because oldest points into the map entry that erase destroys.
        CTextureInterface* victim = oldest->texture;
        m_cache.erase(oldest->id);
        m_memoryUsed -= victim->GetMemorySize();
        ReleaseTexture(&victim);
    }
}

int CTexManager::Reserved1(int) { return 0; }

CTextureInterface* CTexManager::LoadTextureFile(const char* name, int kind) {
    if (!name) return nullptr;
    Opener opener;
    {
        std::lock_guard<std::mutex> lock(m_openerLock);
        opener = m_opener;
    }
    DataStreamInterface* stream = nullptr;
    // A loose file by name: id 0, no mark, outside the cache; the caller frees it with
    // ReleaseTexture.
    if (opener) stream = opener(name, false, 0, kind);
    else if (m_resources)
        stream = static_cast<CStreamManagerInterface*>(m_resources)->OpenTextureFile(name, false, 1, 0, kind);
    CTextureD3D* texture = LoadFromStream(stream);
    if (!texture) return nullptr;
    texture->SetId(0);
    // Counted in own memory only, not m_memoryUsed, so eviction never touches it.
    AddOwnMemory(texture->GetMemorySize());
    return texture;
}

CTextureInterface* CTexManager::CreatePictureTexture(int width, int height, const void* pixels, int pitch) {
    CTextureD3D* texture = new CTextureD3D;
    if (texture->CreateFromArgb(width, height, pixels, pitch)) return texture;
    CTextureInterface* failed = texture;
    ReleaseTexture(&failed);
    return nullptr;
}

void CTexManager::ReleaseTexture(CTextureInterface** texture) {
    if (!texture) return;
    if (*texture) {
        // Size is read before the blocks are released and the object deleted.
        m_ownMemory -= (*texture)->GetMemorySize();
        if (CTextureD3D* d3d = dynamic_cast<CTextureD3D*>(*texture)) d3d->ReleaseBlocks();
        delete *texture;
    }
    *texture = nullptr;
}

void CTexManager::ClearCache() {
    CollectResults();
    for (auto& [id, entry] : m_cache) {
        if (!entry.texture) continue;
        m_memoryUsed -= entry.texture->GetMemorySize();
        CTextureInterface* texture = entry.texture;
        ReleaseTexture(&texture);
    }
    // The list holds pointers to map entries, so it is emptied before the map.
    m_recent.Clear();
    m_cache.clear();
}

void CTexManager::PurgeMarks() {
    CollectResults();
    // Drops every mark, so queued, waiting and failed ids are tried again; a loader result still
    // in flight makes a fresh entry when collected.
    std::erase_if(m_cache, [](const auto& item) { return item.second.texture == nullptr; });
}

void CTexManager::ForgetTexture(int32_t id) {
    auto it = m_cache.find(id);
    // Only mark-only entries go; a cached texture stays.
    if (it != m_cache.end() && !it->second.texture) m_cache.erase(it);
}

CTextureInterface* CTexManager::GetTexture(int library, int index, int kind) {
    return GetTextureAsync(MakeId(library, index), kind, nullptr);
}

CTextureInterface* CTexManager::GetTextureNow(int library, int index, int kind, int* state) {
    return GetTextureNow(MakeId(library, index), kind, state);
}

CTextureInterface* CTexManager::GetTextureNow(int32_t id, int kind, int* state) {
    CollectResults();
    auto it = m_cache.find(id);
    if (it != m_cache.end()) {
        sEntry_t& entry = it->second;
        if (entry.texture) {
            m_recent.MoveToNewest(&entry);
            m_lastStatus = 3;
            return entry.texture;
        }
        // Failed-no-server blocks only requests of kNoServerKind; other kinds fall through and
        // load.
        if (entry.mark == kFailed || (entry.mark == kFailedNoServer && kind == kNoServerKind)) {
            m_lastStatus = 0;
            return nullptr;
        }
        if (entry.mark == kWaiting) {
            m_lastStatus = 2;
            if (state) *state = 2;
            return nullptr;
        }
    }
    // A queued entry also lands here and loads synchronously; the loader's later copy is then
    // released by CollectResults.
    CTextureD3D* texture = Load(id, false, kind);
    sEntry_t& entry = m_cache[id];
    if (!texture) {
        entry.mark = kind == kNoServerKind ? kFailedNoServer : kFailed;
        m_lastStatus = 0;
        return nullptr;
    }
    texture->SetId(id);
    AddOwnMemory(texture->GetMemorySize());
    AddToCache(id, entry, texture);
    m_lastStatus = 3;
    return texture;
}

CTextureInterface* CTexManager::GetTextureAsync(int32_t id, int kind, int* state) {
    // The id MakeId returns for a library out of range.
    if (id == -1) {
        m_lastStatus = 0;
        return nullptr;
    }
    CollectResults();
    auto it = m_cache.find(id);
    if (it != m_cache.end()) {
        sEntry_t& entry = it->second;
        if (entry.texture) {
            m_recent.MoveToNewest(&entry);
            m_lastStatus = 3;
            return entry.texture;
        }
        switch (entry.mark) {
            // Already queued, so it is not queued again.
            case kQueued: m_lastStatus = 1; return nullptr;
            case kFailed: m_lastStatus = 0; return nullptr;
            case kWaiting:
                m_lastStatus = 2;
                if (state) *state = 2;
                return nullptr;
            case kFailedNoServer:
                if (kind == kNoServerKind) {
                    m_lastStatus = 0;
                    return nullptr;
                }
                // A kind other than kNoServerKind falls through and queues the id again.
                break;
        }
    }
    Evict();
    // Kinds outside 0..12 are marked but never loaded.
    if (kind >= 0 && kind < kRequestKinds) {
        {
            std::lock_guard<std::mutex> lock(m_requestLock);
            m_queues[kind].push_back(id);
            ++m_queued;
        }
        m_requestSignal.notify_one();
    }
    // A kNoServerKind request is marked failed-no-server at once, so repeats of that kind return
    // null without queuing; a texture its load delivers is still installed by CollectResults.
    m_cache[id].mark = kind == kNoServerKind ? kFailedNoServer : kQueued;
    m_lastStatus = 1;
    return nullptr;
}

bool CTexManager::HasTextureOnServer(int library, int index) {
    const std::string name = TexturePath(MakeId(library, index));
    if (name.empty() || !m_resources) return false;
    return static_cast<CStreamManagerInterface*>(m_resources)->HasFileInServer(name.c_str());
}

bool CTexManager::HasTextureOnServer(int32_t id) { return HasTextureOnServer(id >> 16, id & 0xFFFF); }

bool CTexManager::HasTextureInLocalQar(int library, int index) {
    const std::string name = TexturePath(MakeId(library, index));
    if (name.empty() || !m_resources) return false;
    return static_cast<CStreamManagerInterface*>(m_resources)->HasFileInLocalQar(name.c_str());
}

bool CTexManager::HasTextureInLocalQar(int32_t id) { return HasTextureInLocalQar(id >> 16, id & 0xFFFF); }

bool CTexManager::GetTexturePath(int library, int index, char* buffer) {
    if (!buffer) return false;
    const std::string name = TexturePath(MakeId(library, index));
    // Needs room for the terminator, so the name must be strictly shorter than the buffer.
    if (name.empty() || name.size() >= size_t(kTexturePathBufferSize)) return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

CTextureInterface* CTexManager::PreloadRange(int library, int first, int end, int kind) {
    CTextureInterface* last = nullptr;
    for (int64_t i = ClampIndex(first); i < ClampIndex(end); ++i)
        last = GetTextureAsync(MakeId(library, static_cast<int>(i)), kind, nullptr);
    // Null for an empty range; otherwise the result for index end - 1, null unless it was already
    // cached.
    return last;
}

void CTexManager::PreloadIds(int32_t first, int32_t end, int kind) {
    ForEachId(first, end, [&](int32_t id) { GetTextureAsync(id, kind, nullptr); });
}

CTextureInterface* CTexManager::LoadRangeNow(int library, int first, int end, int kind) {
    CTextureInterface* last = nullptr;
    for (int64_t i = ClampIndex(first); i < ClampIndex(end); ++i)
        last = GetTextureNow(MakeId(library, static_cast<int>(i)), kind, nullptr);
    return last;
}

void CTexManager::LoadIdsNow(int32_t first, int32_t end, int kind) {
    ForEachId(first, end, [&](int32_t id) { GetTextureNow(id, kind, nullptr); });
}

// The two development folders this copied between exist on no player's
// machine; it does nothing here.
void CTexManager::CopyLibraryImages(int, int, int) {}

int CTexManager::GetQueueLength() {
    std::lock_guard<std::mutex> lock(m_requestLock);
    // Counts ids waiting in the queues; a load in progress is not included.
    return m_queued;
}

// Multiplied in 64 bits: 4096 gives 4294967296 bytes. It takes effect at the next Evict.
void CTexManager::SetMemoryLimit(int megabytes) { m_memoryLimit = int64_t(megabytes) * 1048576; }

bool CTexManager::ValidateOldTexture(const void* data, unsigned length) {
    return ValidateOldTex(static_cast<const uint8_t*>(data), length);
}

void CTexManager::DecodeTexture(int32_t id, const void* data, unsigned length) {
    if (!data) return;
    CMemoryStream stream(data, length, false);
    CTextureD3D* texture = DecodeTex(stream);
    if (!texture) return;
    texture->SetId(id);
    std::lock_guard<std::mutex> lock(m_resultLock);
    // Applied at the next collection; a failed decode posts nothing, so the entry's mark stays.
    m_results.push_back({id, texture, 0});
}

void CTexManager::MarkWaiting(int32_t id) {
    std::lock_guard<std::mutex> lock(m_resultLock);
    // Takes effect only if the id has no texture by the time results are collected.
    m_results.push_back({id, nullptr, kWaiting});
}

void CTexManager::RequestTextureRange(int library, int first, int end, int kind) {
    // Loads the first index synchronously; if it is present, the range request is skipped.
    if (GetTextureNow(library, first, kind, nullptr)) return;
    const std::string* name = LibraryName(library);
    if (!name || !m_resources) return;
    m_resources->RequestTextureRange(name->c_str(), library, static_cast<int>(ClampIndex(first)),
                                     static_cast<int>(ClampIndex(end)), kind);
}

bool CTexManager::WaitUntilIdle(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_requestLock);
    // True once the queues are empty and no load is running, false on timeout; posted results may
    // still await collection.
    return m_idleSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [this] { return m_queued == 0 && !m_loading; });
}

int CTexManager::CacheState(int32_t id) const {
    auto it = m_cache.find(id);
    if (it == m_cache.end()) return 2;
    // Reads the map without collecting results, so it shows the state as of the last collection.
    return it->second.texture ? 1 : it->second.mark;
}

void CTexManager::LoaderMain() {
    std::unique_lock<std::mutex> lock(m_requestLock);
    for (;;) {
        // m_queued > 0 means some queue holds an id, so the scan below finds one.
        m_requestSignal.wait(lock, [this] { return m_stop || m_queued > 0; });
        if (m_stop) return;
        int32_t id = 0;
        int kind = 0;
        for (; kind < kRequestKinds; ++kind) {
            if (!m_queues[kind].empty()) {
                id = m_queues[kind].front();
                m_queues[kind].pop_front();
                --m_queued;
                break;
            }
        }
        if (id != 0) {
            m_loading = true;
            // Unlocked during the load so new requests and GetQueueLength are not held up;
            // m_loading keeps WaitUntilIdle waiting meanwhile.
            lock.unlock();
            CTextureD3D* texture = Load(id, true, kind);
            if (texture) texture->SetId(id);
            {
                std::lock_guard<std::mutex> results(m_resultLock);
                // A null texture here is a failed load, which CollectResults turns into kFailed.
                m_results.push_back({id, texture, 0});
            }
            lock.lock();
            m_loading = false;
        }
        // Wakes WaitUntilIdle once the last queued id has been handled.
        if (m_queued == 0) m_idleSignal.notify_all();
    }
}
