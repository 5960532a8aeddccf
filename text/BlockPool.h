// CBlockPool: fixed-size blocks for the pixel strips of text textures. One
// contiguous area is preallocated; when it is used up, blocks come from the
// heap and are kept on a second free stack when given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CBlockPool {
public:
    CBlockPool(size_t blockSize, size_t blockCount);
    ~CBlockPool();
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    // A block of BlockSize() bytes, or null when the heap is exhausted.
    uint8_t* Allocate();
    // Gives a block back. Null, a pool with nothing handed out, and a pointer
    // inside the area but not at a block start are ignored.
    void Free(uint8_t* block);

    size_t BlockSize() const { return m_blockSize; }
    size_t HandedOut() const { return m_handedOut; }
    size_t FreePreallocated() const { return m_free.size(); }
    size_t FreeHeap() const { return m_heapFree.size(); }

private:
    size_t m_blockSize;
    size_t m_blockCount;
    std::unique_ptr<uint8_t[]> m_area;
    std::vector<uint8_t*> m_free;
    std::vector<uint8_t*> m_heapFree;
    size_t m_handedOut = 0;
};

// The four pools of the font object, chosen by strip height: at most 16, 32,
// 64 or 256 rows (8 KiB x 96, 16 KiB x 32, 32 KiB x 16, 256 KiB x 4).
class CTextBlockPools {
public:
    CTextBlockPools();
    // The pool for a strip height, or null above 256 rows or below 1.
    CBlockPool* ForHeight(int height);
    CBlockPool& Pool(int index) { return *m_pools[index]; }

private:
    std::unique_ptr<CBlockPool> m_pools[4];
};
