// A hash index from a nonzero 64-bit name key to a record pointer: open
// addressing with linear probing over 16-byte slots (key, value), filled to
// at most a half. Most lookups, hits and misses alike, read one slot and
// finish in the same cache line; neighbouring slots are the next probes, so
// a longer chain stays in cache lines the processor fetches ahead. Deletion
// shifts the rest of a chain back instead of leaving markers, so chains never
// grow with edits. Name keys are usually well mixed, but a package comes
// from outside: the home slot mixes all 64 bits of the key with a
// per-process seed, so keys crafted to share any run of bits (their low 48,
// say) still spread over the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Types.h"

namespace qar {
// A seed drawn once per process for the key index's hash.
uint64_t KeyIndexSeed();
}  // namespace qar

template <typename T>
class KeyIndex {
public:
    void Clear() {
        m_slots.clear();
        m_mask = 0;
        m_count = 0;
    }
    // Room for count keys without rehashing.
    void Reserve(size_t count) {
        size_t want = 16;
        while (want < count * 2) want <<= 1;
        if (want > m_slots.size()) Rehash(want);
    }
    size_t Size() const { return m_count; }

    // Slots a lookup of key reads before it finds the key or an empty slot.
    size_t ProbeCount(FileKey key) const {
        if (m_slots.empty()) return 0;
        size_t probes = 1;
        for (size_t i = Home(key); m_slots[i].key != key && m_slots[i].key != 0; i = (i + 1) & m_mask) ++probes;
        return probes;
    }

    // Enters or replaces; key 0 and null values are never entered.
    void Insert(FileKey key, T* value) {
        if (key == 0 || !value) return;
        if ((m_count + 1) * 2 > m_slots.size()) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        if (Place(key, value)) ++m_count;
    }

    // Starts fetching key's home slot into the cache, for an Insert or Find
    // of it a little later: bulk inserts into a table larger than the cache
    // otherwise wait on memory at almost every key.
    void Prefetch(FileKey key) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[Home(key)]);
    }

    T* Find(FileKey key) const {
        const Slot* slots = m_slots.data();
        if (key == 0 || !slots) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            const Slot& slot = slots[i];
            if (slot.key == key) return slot.value;
            if (slot.key == 0) return nullptr;
        }
    }

    // Removes the key when it maps to value (or to anything when value is null).
    void Erase(FileKey key, const T* value = nullptr) {
        if (key == 0 || m_slots.empty()) return;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.key == 0) return;
            if (slot.key != key) continue;
            if (value && slot.value != value) return;
            RemoveAt(i);
            --m_count;
            return;
        }
    }

    template <typename F>
    void ForEach(F f) const {
        for (const Slot& slot : m_slots)
            if (slot.key != 0) f(slot.key, slot.value);
    }

private:
    struct Slot {
        FileKey key = 0;
        T* value = nullptr;
    };

    // The 64-bit finaliser of MurmurHash3 over key ^ seed: every input bit
    // reaches every output bit, so the slot bits depend on the whole key.
    size_t Home(FileKey key) const {
        uint64_t x = key ^ m_seed;
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 33;
        return static_cast<size_t>(x) & m_mask;
    }

    // Replaces an existing key (false) or stores a new one (true).
    bool Place(FileKey key, T* value) {
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.key == key) {
                slot.value = value;
                return false;
            }
            if (slot.key == 0) {
                slot.key = key;
                slot.value = value;
                return true;
            }
        }
    }

    // Empties slot 'hole' and moves back every later key of its chain that
    // could not stay past the hole, so every chain stays unbroken.
    void RemoveAt(size_t hole) {
        for (size_t next = (hole + 1) & m_mask;; next = (next + 1) & m_mask) {
            Slot& slot = m_slots[next];
            if (slot.key == 0) break;
            size_t home = Home(slot.key);
            // The key stays when its home lies cyclically in (hole, next].
            bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays) continue;
            m_slots[hole] = slot;
            hole = next;
        }
        m_slots[hole] = Slot{};
    }

    void Rehash(size_t slots) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(slots, Slot{});
        m_mask = slots - 1;
        for (const Slot& slot : old)
            if (slot.key != 0) Place(slot.key, slot.value);
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
    uint64_t m_seed = qar::KeyIndexSeed();
};
