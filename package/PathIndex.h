// A hash index from a full path inside a package to a record pointer, for
// trees that cannot change once built (read-only opens). Open addressing
// with linear probing over 16-byte slots (32 bits of the path's hash, where
// its length and bytes lie, the value), filled to at most three quarters, with every
// path kept one after another in one buffer. Slots stay small so the table
// of a large package stays in the processor's caches: a miss reads its home
// slot and mostly ends there on a differing hash, never touching a path's
// bytes; a hit reads its slot and the path once. The buffer addresses up to
// 4 GiB of paths: an index that would need more says so (Complete) and the
// caller looks paths up another way. Lookups take any
// std::string_view and allocate nothing. A package comes from outside: the
// hash is seeded once per process, so paths crafted to collide in one run
// spread in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "package/KeyIndex.h"

template <typename T>
class PathIndex {
public:
    void Clear() {
        m_slots.clear();
        m_text.clear();
        m_mask = 0;
        m_count = 0;
        m_complete = true;
    }
    size_t Size() const { return m_count; }
    // False once a path could not be entered: Find then misses paths that
    // are there.
    bool Complete() const { return m_complete; }

    // Enters path unless it is there already (the first value entered for a
    // path stays); null values are never entered.
    void Insert(std::string_view path, T* value) {
        if (!value) return;
        if (m_text.size() + kLengthBytes + path.size() > UINT32_MAX) {
            m_complete = false;
            return;
        }
        if ((m_count + 1) * 4 > m_slots.size() * 3) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        const uint64_t hash = Hash(path);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (!slot.value) {
                slot = Slot{Check(hash), static_cast<uint32_t>(m_text.size()), value};
                const uint32_t length = static_cast<uint32_t>(path.size());
                m_text.append(reinterpret_cast<const char*>(&length), kLengthBytes);
                m_text.append(path);
                ++m_count;
                return;
            }
            if (Matches(slot, Check(hash), path)) return;
        }
    }

    T* Find(std::string_view path) const {
        if (m_slots.empty()) return nullptr;
        const uint64_t hash = Hash(path);
        const uint32_t check = Check(hash);
        const Slot* slots = m_slots.data();
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = slots[i];
            if (!slot.value) return nullptr;
            if (Matches(slot, check, path)) return slot.value;
        }
    }

private:
    static constexpr size_t kLengthBytes = sizeof(uint32_t);
    struct Slot {
        uint32_t check = 0;   // the hash's high half; its low bits chose the home slot
        uint32_t offset = 0;  // of the path's length (host order) and bytes in m_text
        T* value = nullptr;   // null: empty
    };

    static uint32_t Check(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    bool Matches(const Slot& slot, uint32_t check, std::string_view path) const {
        if (slot.check != check) return false;
        uint32_t length;
        std::memcpy(&length, m_text.data() + slot.offset, kLengthBytes);
        return length == path.size() &&
               (path.empty() || std::memcmp(m_text.data() + slot.offset + kLengthBytes, path.data(), path.size()) == 0);
    }

    // Both halves of the 128-bit product folded together: every bit of
    // either factor reaches the low bits the slot is taken from.
    static uint64_t Fold(uint64_t a, uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }

    // Eight bytes a step, the last few zero-filled, over a start made of the
    // seed and the length.
    uint64_t Hash(std::string_view path) const {
        constexpr uint64_t kOdd1 = 0x9E3779B97F4A7C15ull, kOdd2 = 0xD6E8FEB86659FD93ull;
        uint64_t h = Fold(m_seed ^ path.size(), kOdd1);
        const char* p = path.data();
        size_t n = path.size();
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = Fold(h ^ word, kOdd2);
        }
        if (n > 0) {
            uint64_t word = 0;
            std::memcpy(&word, p, n);
            h = Fold(h ^ word, kOdd2);
        }
        return Fold(h, kOdd1);
    }

    void Rehash(size_t slots) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(slots, Slot{});
        m_mask = slots - 1;
        for (const Slot& slot : old) {
            if (!slot.value) continue;
            uint32_t length;
            std::memcpy(&length, m_text.data() + slot.offset, kLengthBytes);
            size_t i = Hash(std::string_view(m_text.data() + slot.offset + kLengthBytes, length)) & m_mask;
            while (m_slots[i].value) i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::string m_text;
    size_t m_mask = 0;
    size_t m_count = 0;
    bool m_complete = true;
    uint64_t m_seed = qar::KeyIndexSeed();
};
