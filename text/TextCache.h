// The text cache: one entry per distinct (string, look), each with the
// texture its string was rasterised into. Entries are found through a hash
// index on the full key, the look and the string's bytes: the checksum
// only feeds the hash, so two strings with one checksum never share a
// picture. The recently-used list runs from the most recently used entry
// (head) to the least (tail); a new entry may retire the tail when it has
// not been used for 400 frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/RecentList.h"

class CTextureD3D;

constexpr uint32_t kTextCacheAge = 400;

// What one picture depends on. The text is viewed: a key in the index views
// the bytes its entry owns, a key being looked up those of the request.
struct sTextKey_t {
    int32_t kind;
    uint32_t checksum;
    uint32_t colour;
    uint32_t background;
    uint32_t outline;
    int32_t size;
    uint32_t flags;
    std::string_view text;

    bool operator==(const sTextKey_t& other) const = default;
};

struct sTextKeyHash_t {
    size_t operator()(const sTextKey_t& key) const;
};

struct sTextTex_t : sRecentLink_t<sTextTex_t> {
    int32_t kind = 0;
    uint32_t checksum = 0;  // TextChecksum(text)
    uint32_t colour = 0xFFFFFFFF;
    uint32_t background = 0;
    uint32_t outline = 0;
    int32_t size = 0;
    uint32_t flags = 0;
    std::string text;  // the string's bytes without the terminator
    // Not part of the key:
    uint32_t lastUsed = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t baselineOffset = 0;
    CTextureD3D* texture = nullptr;  // owned; may be null

    sTextKey_t Key() const { return {kind, checksum, colour, background, outline, size, flags, text}; }
    // True when the seven look fields and the text are equal.
    bool SameKey(const sTextTex_t& other) const { return Key() == other.Key(); }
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
    // Links 'entry', whose key no entry has (a Find for it missed), at the
    // head, first retiring the tail when it has a last used and is at least
    // 400 frames older than the entry. Returns the cached entry.
    sTextTex_t* Insert(sTextTex_t entry);
    // Unlinks and frees an entry and its texture (if any).
    void Remove(sTextTex_t* entry);
    void Clear();

    sTextTex_t* Head() const { return m_recent.Newest(); }
    sTextTex_t* Tail() const { return m_recent.Oldest(); }
    size_t Count() const { return m_recent.Size(); }

private:
    CRecentList<sTextTex_t> m_recent;  // every entry, newest first; the cache frees them
    std::unordered_map<sTextKey_t, sTextTex_t*, sTextKeyHash_t> m_index;
};

// Frees a text texture's pixels and the texture; null is allowed.
void ReleaseTextTexture(CTextureD3D* texture);
