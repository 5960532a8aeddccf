// The texture manager: numbered image libraries of .tex files, a cache
// bounded by bytes and a background loader. The virtual slots are in their
// fixed order. Texture id = library x 65536 + index; libraries run 0 to
// 32767 and indexes 0 to 65535 (anything else is an unknown image).
#pragma once

#include <cstdint>

class CTextureInterface;

// Buffer size GetTexturePath needs; it never writes more than this.
constexpr int kTexturePathBufferSize = 32;

class CTexManagerInterface {
public:
    virtual ~CTexManagerInterface() {}                                                             // 0
    // Does nothing; 0.
    virtual int Reserved1(int value) = 0;                                                           // 1
    // A texture the caller owns (release it with ReleaseTexture), or null.
    virtual CTextureInterface* LoadTextureFile(const char* name, int kind) = 0;                    // 2
    // A texture the caller owns from a 32-bit picture (as CTextureInterface::CreateFromArgb), or null.
    virtual CTextureInterface* CreatePictureTexture(int width, int height, const void* pixels,
                                                    int pitch) = 0;                                 // 3
    // Frees a texture the caller owns and sets *texture to null.
    virtual void ReleaseTexture(CTextureInterface** texture) = 0;                                   // 4
    // Releases every cached texture.
    virtual void ClearCache() = 0;                                                                  // 5
    // Drops every cache entry that is not a texture (failed, queued, waiting).
    virtual void PurgeMarks() = 0;                                                                  // 6
    // Drops the id's entry unless it holds a texture.
    virtual void ForgetTexture(int32_t id) = 0;                                                     // 7
    // Slots 8 to 11: a cached texture (owned by the cache) or null. The asynchronous forms (8, 11) queue a
    // missing image for the loader thread; GetTextureNow loads it on the calling thread. *state (may be null):
    // 2 while waiting for a delivery. 'kind' 0 to 12 orders the loader's work (lower first); images of kind
    // 12 are never requested from the server.
    virtual CTextureInterface* GetTexture(int library, int index, int kind) = 0;                   // 8
    virtual CTextureInterface* GetTextureNow(int32_t id, int kind, int* state) = 0;                // 9
    virtual CTextureInterface* GetTextureNow(int library, int index, int kind, int* state) = 0;    // 10
    virtual CTextureInterface* GetTextureAsync(int32_t id, int kind, int* state) = 0;              // 11
    // Slots 12 to 15: whether the normal catalogues list the image, and whether a local package holds it.
    virtual bool HasTextureOnServer(int library, int index) = 0;                                    // 12
    virtual bool HasTextureOnServer(int32_t id) = 0;                                                // 13
    virtual bool HasTextureInLocalQar(int library, int index) = 0;                                  // 14
    virtual bool HasTextureInLocalQar(int32_t id) = 0;                                              // 15
    // Writes the image's file name into 'buffer' of at least
    // kTexturePathBufferSize (32) bytes; false for an unknown library.
    virtual bool GetTexturePath(int library, int index, char* buffer) = 0;                         // 16
    // Queues indexes first <= i < end; the last answer.
    virtual CTextureInterface* PreloadRange(int library, int first, int end, int kind) = 0;       // 17
    // Queues ids first <= id < end.
    virtual void PreloadIds(int32_t first, int32_t end, int kind) = 0;                              // 18
    // Loads indexes first <= i < end on the calling thread; the last answer.
    virtual CTextureInterface* LoadRangeNow(int library, int first, int end, int kind) = 0;       // 19
    // Loads ids first <= id < end on the calling thread.
    virtual void LoadIdsNow(int32_t first, int32_t end, int kind) = 0;                              // 20
    // Copies image files between two fixed development folders; nothing a host needs.
    virtual void CopyLibraryImages(int library, int first, int end) = 0;                            // 21
    // Requests waiting for the loader thread.
    virtual int GetQueueLength() = 0;                                                               // 22
    // 0 unavailable, 1 queued, 2 waiting for a delivery, 3 ready.
    virtual int GetLastStatus() = 0;                                                                // 23
    // Slots 24 to 28: the cache limit (set in megabytes, read in bytes), the bytes of block data cached, and
    // the bytes of textures loaded on the calling thread (now and at most).
    virtual void SetMemoryLimit(int megabytes) = 0;                                                 // 24
    virtual int64_t GetMemoryUsed() = 0;                                                            // 25
    virtual int64_t GetMemoryLimit() = 0;                                                           // 26
    virtual int64_t GetOwnMemory() = 0;                                                             // 27
    virtual int64_t GetOwnMemoryPeak() = 0;                                                         // 28
    // Whether a complete older-layout .tex file in memory is consistent.
    virtual bool ValidateOldTexture(const void* data, unsigned length) = 0;                        // 29
    // Decodes an image the host received; it enters the cache at the next
    // request. Any thread.
    virtual void DecodeTexture(int32_t id, const void* data, unsigned length) = 0;                 // 30
    // The id waits for a delivery (DecodeTexture); any thread.
    virtual void MarkWaiting(int32_t id) = 0;                                                       // 31
    // Asks the host for the images of a range (SendDownloadRequest) unless the first one loads now.
    virtual void RequestTextureRange(int library, int first, int end, int kind) = 0;               // 32
};
