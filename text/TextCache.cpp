#include "text/TextCache.h"

#include <array>
#include <utility>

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

size_t sTextKeyHash_t::operator()(const sTextKey_t& key) const {
    // The checksum already stands for the text's bytes; the look fields are
    // mixed in (the golden-ratio mix of a hash combine) so that one string
    // in many colours and sizes spreads over the buckets.
    size_t hash = key.checksum;
    for (uint32_t field : {uint32_t(key.kind), key.colour, key.background, key.outline, uint32_t(key.size), key.flags})
        hash ^= field + size_t(0x9E3779B97F4A7C15) + (hash << 6) + (hash >> 2);
    return hash;
}

void ReleaseTextTexture(CTextureD3D* texture) {
    // A failed or refused picture leaves an entry without a texture.
    if (!texture) return;
    texture->ReleasePixels();
    delete texture;
}

sTextTex_t* CTextCache::Find(const sTextTex_t& key, uint32_t frame) {
    auto it = m_index.find(key.Key());
    if (it == m_index.end()) return nullptr;
    sTextTex_t* entry = it->second;
    entry->lastUsed = frame;
    m_recent.MoveToNewest(entry);
    return entry;
}

sTextTex_t* CTextCache::Insert(sTextTex_t entry) {
    sTextTex_t* tail = m_recent.Oldest();
    if (tail && tail->lastUsed != 0 && entry.lastUsed - tail->lastUsed >= kTextCacheAge) Remove(tail);
    sTextTex_t* cached = new sTextTex_t(std::move(entry));
    m_recent.PushNewest(cached);
    m_index.emplace(cached->Key(), cached);
    return cached;
}

void CTextCache::Remove(sTextTex_t* entry) {
    if (!entry) return;
    m_index.erase(entry->Key());
    m_recent.Unlink(entry);
    ReleaseTextTexture(entry->texture);
    delete entry;
}

void CTextCache::Clear() {
    while (sTextTex_t* head = m_recent.Newest()) Remove(head);
}
