#include "text/TextCache.h"

#include <array>

#include "texture/TextureD3D.h"

namespace {

constexpr uint32_t kCrcPolynomial = 0x598731A0;

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

uint32_t TextChecksum(const char* text) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        crc = table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool sTextTex_t::SameKey(const sTextTex_t& o) const {
    return kind == o.kind && checksum == o.checksum && colour == o.colour && background == o.background &&
           outline == o.outline && size == o.size && flags == o.flags;
}

void ReleaseTextTexture(CTextureD3D* texture) {
    // A failed or refused picture leaves an entry without a texture.
    if (!texture) return;
    texture->ReleasePixels();
    delete texture;
}

sTextTex_t* CTextCache::Find(const sTextTex_t& key, uint32_t frame) {
    for (sTextTex_t& e : m_recent) {
        if (!e.SameKey(key)) continue;
        e.lastUsed = frame;
        m_recent.MoveToNewest(&e);
        return &e;
    }
    return nullptr;
}

sTextTex_t* CTextCache::Insert(const sTextTex_t& entry) {
    sTextTex_t* tail = m_recent.Oldest();
    if (tail && tail->lastUsed != 0 && entry.lastUsed - tail->lastUsed >= kTextCacheAge) Remove(tail);
    sTextTex_t* copy = new sTextTex_t(entry);
    m_recent.PushNewest(copy);
    return copy;
}

void CTextCache::Remove(sTextTex_t* entry) {
    if (!entry) return;
    m_recent.Unlink(entry);
    ReleaseTextTexture(entry->texture);
    delete entry;
}

void CTextCache::Clear() {
    while (sTextTex_t* head = m_recent.Newest()) Remove(head);
}
