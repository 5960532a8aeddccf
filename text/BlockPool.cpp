/*
 * Hands out fixed-size blocks, first from one preallocated area and then from the heap. Allocate
 * takes from the area's free stack first, then from heap blocks given back, and only then
 * allocates new ones. Free sorts a block back by its address, and m_handedOut stops Free once
 * nothing is out. Only heap blocks on their free stack are deleted at destruction. CTextBlockPools
 * maps a strip height to one of four pools.
 */
#include "text/BlockPool.h"

#include <new>

CBlockPool::CBlockPool(size_t blockSize, size_t blockCount)
    : m_blockSize(blockSize), m_blockCount(blockCount), m_area(new uint8_t[blockSize * blockCount]) {
    m_free.reserve(blockCount);
    // The last block ends up on top.
    for (size_t i = 0; i < blockCount; ++i) m_free.push_back(m_area.get() + i * blockSize);
}

CBlockPool::~CBlockPool() {
    for (uint8_t* block : m_heapFree) delete[] block;
}

uint8_t* CBlockPool::Allocate() {
    uint8_t* block = nullptr;
    if (!m_free.empty()) {
        block = m_free.back();
        m_free.pop_back();
    } else if (!m_heapFree.empty()) {
        block = m_heapFree.back();
        m_heapFree.pop_back();
    } else {
        // The nothrow form turns heap exhaustion into a null return instead of an exception.
        block = new (std::nothrow) uint8_t[m_blockSize];
        if (!block) return nullptr;
    }
    ++m_handedOut;
    return block;
}

void CBlockPool::Free(uint8_t* block) {
    if (!block || m_handedOut == 0) return;
    const uint8_t* begin = m_area.get();
    const uint8_t* end = begin + m_blockSize * m_blockCount;
    if (block < begin || block >= end) {
        m_heapFree.push_back(block);
    } else {
        // A pointer inside the area but not at a block start is ignored, and the count stays
        // unchanged.
        if (size_t(block - begin) % m_blockSize != 0) return;
        m_free.push_back(block);
    }
    --m_handedOut;
}

CTextBlockPools::CTextBlockPools() {
    m_pools[0] = std::make_unique<CBlockPool>(8192, 96);
    m_pools[1] = std::make_unique<CBlockPool>(16384, 32);
    m_pools[2] = std::make_unique<CBlockPool>(32768, 16);
    m_pools[3] = std::make_unique<CBlockPool>(262144, 4);
}

CBlockPool* CTextBlockPools::ForHeight(int height) {
    if (height < 1) return nullptr;
    if (height <= 16) return m_pools[0].get();
    if (height <= 32) return m_pools[1].get();
    if (height <= 64) return m_pools[2].get();
    if (height <= 256) return m_pools[3].get();
    return nullptr;
}
