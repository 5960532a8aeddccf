// The text cache: one entry per distinct (string checksum, look), each with
// the texture its string was rasterised into. The list runs from the most
// recently used entry (head) to the least (tail); a new entry may retire the
// tail when it has not been used for 400 frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/RecentList.h"

class CTextureD3D;

constexpr uint32_t kTextCacheAge = 400;

struct sTextTex_t : sRecentLink_t<sTextTex_t> {
    int32_t kind = 0;
    uint32_t checksum = 0;
    uint32_t colour = 0xFFFFFFFF;
    uint32_t background = 0;
    uint32_t outline = 0;
    int32_t size = 0;
    uint32_t flags = 0;
    // Not part of the key:
    uint32_t lastUsed = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t baselineOffset = 0;
    CTextureD3D* texture = nullptr;  // owned; may be null

    // True when the seven key fields are equal.
    bool SameKey(const sTextTex_t& other) const;
};

// CRC-32 of the string's bytes without the terminator, shifted right with
// 0x598731A0, initial value 0xFFFFFFFF, final complement ("abc": 0xA9DBC7BA).
// It only keys this cache; nothing stored depends on it.
uint32_t TextChecksum(const char* text);

class CTextCache {
public:
    CTextCache() = default;
    ~CTextCache() { Clear(); }
    CTextCache(const CTextCache&) = delete;
    CTextCache& operator=(const CTextCache&) = delete;

    // The entry with the same key, moved to the head with its last used set
    // to 'frame'; null on a miss.
    sTextTex_t* Find(const sTextTex_t& key, uint32_t frame);
    // Links a copy of 'entry' at the head, first retiring the tail when it
    // has a last used and is at least 400 frames older than the entry.
    // Returns the copy.
    sTextTex_t* Insert(const sTextTex_t& entry);
    // Unlinks and frees an entry and its texture (if any).
    void Remove(sTextTex_t* entry);
    void Clear();

    sTextTex_t* Head() const { return m_recent.Newest(); }
    sTextTex_t* Tail() const { return m_recent.Oldest(); }
    size_t Count() const { return m_recent.Size(); }

private:
    CRecentList<sTextTex_t> m_recent;
};

// Frees a text texture's pixels and the texture; null is allowed.
void ReleaseTextTexture(CTextureD3D* texture);
