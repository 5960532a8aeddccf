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
    virtual int Reserved1(int value) = 0;                                                           // 1
    // A texture the caller owns (release it with ReleaseTexture), or null.
    virtual CTextureInterface* LoadTextureFile(const char* name, int kind) = 0;                    // 2
    virtual CTextureInterface* CreatePictureTexture(int width, int height, const void* pixels,
                                                    int pitch) = 0;                                 // 3
    virtual void ReleaseTexture(CTextureInterface** texture) = 0;                                   // 4
    virtual void ClearCache() = 0;                                                                  // 5
    virtual void PurgeMarks() = 0;                                                                  // 6
    virtual void ForgetTexture(int32_t id) = 0;                                                     // 7
    virtual CTextureInterface* GetTexture(int library, int index, int kind) = 0;                   // 8
    virtual CTextureInterface* GetTextureNow(int32_t id, int kind, int* state) = 0;                // 9
    virtual CTextureInterface* GetTextureNow(int library, int index, int kind, int* state) = 0;    // 10
    virtual CTextureInterface* GetTextureAsync(int32_t id, int kind, int* state) = 0;              // 11
    virtual bool HasTextureOnServer(int library, int index) = 0;                                    // 12
    virtual bool HasTextureOnServer(int32_t id) = 0;                                                // 13
    virtual bool HasTextureInLocalQar(int library, int index) = 0;                                  // 14
    virtual bool HasTextureInLocalQar(int32_t id) = 0;                                              // 15
    // Writes the image's file name into 'buffer' of at least
    // kTexturePathBufferSize (32) bytes; false for an unknown library.
    virtual bool GetTexturePath(int library, int index, char* buffer) = 0;                         // 16
    virtual CTextureInterface* PreloadRange(int library, int first, int end, int kind) = 0;       // 17
    virtual void PreloadIds(int32_t first, int32_t end, int kind) = 0;                              // 18
    virtual CTextureInterface* LoadRangeNow(int library, int first, int end, int kind) = 0;       // 19
    virtual void LoadIdsNow(int32_t first, int32_t end, int kind) = 0;                              // 20
    virtual void CopyLibraryImages(int library, int first, int end) = 0;                            // 21
    virtual int GetQueueLength() = 0;                                                               // 22
    // 0 unavailable, 1 queued, 2 waiting for a delivery, 3 ready.
    virtual int GetLastStatus() = 0;                                                                // 23
    virtual void SetMemoryLimit(int megabytes) = 0;                                                 // 24
    virtual int64_t GetMemoryUsed() = 0;                                                            // 25
    virtual int64_t GetMemoryLimit() = 0;                                                           // 26
    virtual int64_t GetOwnMemory() = 0;                                                             // 27
    virtual int64_t GetOwnMemoryPeak() = 0;                                                         // 28
    virtual bool ValidateOldTexture(const void* data, unsigned length) = 0;                        // 29
    // Decodes an image the host received; it enters the cache at the next
    // request. Any thread.
    virtual void DecodeTexture(int32_t id, const void* data, unsigned length) = 0;                 // 30
    virtual void MarkWaiting(int32_t id) = 0;                                                       // 31
    virtual void RequestTextureRange(int library, int first, int end, int kind) = 0;               // 32
};
