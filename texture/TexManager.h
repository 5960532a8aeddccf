// CTexManager: the texture manager. It maps image library numbers
// to folder names, loads .tex files through the resource manager on the
// calling thread or on its loader thread, and keeps the textures in a cache
// bounded by bytes with least-recently-used eviction.
//
// Uses: the resource manager (texture files, server and package lookups,
// download requests), handed in by the root; without it, and without an
// opener, no file is found.
//
// Threads: every slot runs on the host's main thread except DecodeTexture and
// MarkWaiting, which only append to the result list. The loader thread sleeps
// on a condition variable until an id is queued or it is told to stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/RecentList.h"
#include "engine/TexManagerInterface.h"

class CStreamManager;
class CTextureD3D;
class DataStreamInterface;

class CTexManager : public CTexManagerInterface {
public:
    static constexpr int kRequestKinds = 13;
    static constexpr int kNoServerKind = 12;
    static constexpr int64_t kDefaultMemoryLimit = 104857600;  // 100 MiB
    // Cache marks.
    static constexpr int kQueued = 0;
    static constexpr int kFailed = -1;
    static constexpr int kFailedNoServer = -2;
    static constexpr int kWaiting = -3;

    explicit CTexManager(CStreamManager* resources);
    ~CTexManager() override;
    CTexManager(const CTexManager&) = delete;
    CTexManager& operator=(const CTexManager&) = delete;

    int Reserved1(int value) override;
    CTextureInterface* LoadTextureFile(const char* name, int kind) override;
    CTextureInterface* CreatePictureTexture(int width, int height, const void* pixels, int pitch) override;
    void ReleaseTexture(CTextureInterface** texture) override;
    void ClearCache() override;
    void PurgeMarks() override;
    void ForgetTexture(int32_t id) override;
    CTextureInterface* GetTexture(int library, int index, int kind) override;
    CTextureInterface* GetTextureNow(int32_t id, int kind, int* state) override;
    CTextureInterface* GetTextureNow(int library, int index, int kind, int* state) override;
    CTextureInterface* GetTextureAsync(int32_t id, int kind, int* state) override;
    bool HasTextureOnServer(int library, int index) override;
    bool HasTextureOnServer(int32_t id) override;
    bool HasTextureInLocalQar(int library, int index) override;
    bool HasTextureInLocalQar(int32_t id) override;
    bool GetTexturePath(int library, int index, char* buffer) override;
    CTextureInterface* PreloadRange(int library, int first, int end, int kind) override;
    void PreloadIds(int32_t first, int32_t end, int kind) override;
    CTextureInterface* LoadRangeNow(int library, int first, int end, int kind) override;
    void LoadIdsNow(int32_t first, int32_t end, int kind) override;
    void CopyLibraryImages(int library, int first, int end) override;
    int GetQueueLength() override;
    int GetLastStatus() override { return m_lastStatus; }
    void SetMemoryLimit(int megabytes) override;
    int64_t GetMemoryUsed() override { return m_memoryUsed; }
    int64_t GetMemoryLimit() override { return m_memoryLimit; }
    int64_t GetOwnMemory() override { return m_ownMemory; }
    int64_t GetOwnMemoryPeak() override { return m_ownMemoryPeak; }
    bool ValidateOldTexture(const void* data, unsigned length) override;
    void DecodeTexture(int32_t id, const void* data, unsigned length) override;
    void MarkWaiting(int32_t id) override;
    void RequestTextureRange(int library, int first, int end, int kind) override;

    // Id of (library, index), or -1 when the library is outside 0..32767 (an
    // id of it would not fit in 32 bits).
    static int32_t MakeId(int library, int index);
    // The image's file name "%s\%03d\%05d.tex", empty for an unknown library.
    static std::string TexturePath(int32_t id);

    // ---- For tests and tools ----
    // Where files come from; the resource manager's OpenTextureFile by default.
    using Opener = std::function<DataStreamInterface*(const char* name, bool loaderThread, int id, int kind)>;
    void SetOpener(Opener opener);
    // Waits until no request is queued and the loader is not loading; false
    // when that has not happened within 'milliseconds'.
    bool WaitUntilIdle(int milliseconds);
    // The cache mark of an id (kQueued...kWaiting), 1 for a texture, or
    // 2 when the id is absent.
    int CacheState(int32_t id) const;

private:
    // An id's cache entry: a texture, linked in the recently-used list, or a
    // mark without one.
    struct sEntry_t : sRecentLink_t<sEntry_t> {
        CTextureD3D* texture = nullptr;
        int mark = kQueued;
        int32_t id = 0;  // its key in m_cache, set with the texture
    };
    struct sResult_t {
        int32_t id;
        CTextureD3D* texture;  // null with mark 0: failed
        int mark;              // kWaiting for MarkWaiting
    };

    CTextureD3D* Load(int32_t id, bool loaderThread, int kind);
    CTextureD3D* LoadFromStream(DataStreamInterface* stream);
    void CollectResults();
    void Evict();
    void AddToCache(int32_t id, sEntry_t& entry, CTextureD3D* texture);
    void AddOwnMemory(int64_t bytes);
    void LoaderMain();

    CStreamManager* m_resources;
    int32_t m_lastStatus = 1;
    int64_t m_ownMemory = 0;
    int64_t m_ownMemoryPeak = 0;

    std::map<int32_t, sEntry_t> m_cache;  // entries stay in place while linked
    CRecentList<sEntry_t> m_recent;       // the entries with a texture
    int64_t m_memoryUsed = 0;
    int64_t m_memoryLimit = kDefaultMemoryLimit;

    std::mutex m_requestLock;
    std::condition_variable m_requestSignal;  // an id was queued, or stop
    std::condition_variable m_idleSignal;     // the loader finished its work
    std::deque<int32_t> m_queues[kRequestKinds];
    int m_queued = 0;
    bool m_loading = false;
    bool m_stop = false;

    std::mutex m_resultLock;
    std::vector<sResult_t> m_results;

    std::mutex m_openerLock;
    Opener m_opener;
    std::thread m_loader;
};
