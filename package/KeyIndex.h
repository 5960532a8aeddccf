// A hash index from a nonzero 64-bit name key to a record pointer. Buckets of
// four keys fill one cache line (filled to at most a half, so 20,000 keys
// take 1 MiB); a bucket with a free slot ends every probe
// chain. A lookup compares the four keys of one bucket without branching on
// each, so hits and misses alike cost one cache line and one predictable
// branch. Name keys are already well mixed; a multiply spreads them anyway,
// so that crafted keys cannot pile up in one chain cheaply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Types.h"

template <typename T>
class KeyIndex {
public:
    void Clear() {
        m_buckets.clear();
        m_mask = 0;
        m_count = 0;
    }
    // Room for count keys without rehashing.
    void Reserve(size_t count) {
        size_t want = 4;
        while (want * kSlots < count * 2) want <<= 1;
        if (want > m_buckets.size()) Rehash(want);
    }
    size_t Size() const { return m_count; }

    // Enters or replaces; key 0 and null values are never entered.
    void Insert(FileKey key, T* value) {
        if (key == 0 || !value) return;
        if ((m_count + 1) * 2 > m_buckets.size() * kSlots) Rehash(m_buckets.empty() ? 4 : m_buckets.size() * 2);
        if (Place(key, value)) ++m_count;
    }

    T* Find(FileKey key) const {
        const Bucket* buckets = m_buckets.data();
        if (key == 0 || !buckets) return nullptr;
        size_t b = Home(key);
        for (;;) {
            const Bucket& bucket = buckets[b];
            uintptr_t hit = 0;
            bool free = false;
            for (size_t j = 0; j < kSlots; ++j) {
                hit |= reinterpret_cast<uintptr_t>(bucket.values[j]) & (0 - static_cast<uintptr_t>(bucket.keys[j] == key));
                free |= bucket.keys[j] == 0;
            }
            if (hit) return reinterpret_cast<T*>(hit);
            if (free) return nullptr;
            b = (b + 1) & m_mask;
        }
    }

    // Removes the key when it maps to value (or to anything when value is null).
    void Erase(FileKey key, const T* value = nullptr) {
        if (key == 0 || m_buckets.empty()) return;
        size_t b = Home(key);
        for (;;) {
            Bucket& bucket = m_buckets[b];
            bool free = false;
            for (size_t j = 0; j < kSlots; ++j) {
                if (bucket.keys[j] == key) {
                    if (value && bucket.values[j] != value) return;
                    bucket.keys[j] = 0;
                    bucket.values[j] = nullptr;
                    --m_count;
                    Repair(b);
                    return;
                }
                free |= bucket.keys[j] == 0;
            }
            if (free) return;
            b = (b + 1) & m_mask;
        }
    }

    template <typename F>
    void ForEach(F f) const {
        for (const Bucket& bucket : m_buckets)
            for (size_t j = 0; j < kSlots; ++j)
                if (bucket.keys[j] != 0) f(bucket.keys[j], bucket.values[j]);
    }

private:
    static constexpr size_t kSlots = 4;
    struct alignas(64) Bucket {
        FileKey keys[kSlots] = {};
        T* values[kSlots] = {};
    };

    size_t Home(FileKey key) const {
        return static_cast<size_t>(((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull) >> 24) & m_mask;
    }

    static bool HasFree(const Bucket& bucket) {
        for (size_t j = 0; j < kSlots; ++j)
            if (bucket.keys[j] == 0) return true;
        return false;
    }

    // Replaces an existing key (false) or stores a new one (true) in the first
    // bucket of its chain with a free slot.
    bool Place(FileKey key, T* value) {
        size_t b = Home(key);
        for (;;) {
            Bucket& bucket = m_buckets[b];
            int freeSlot = -1;
            for (size_t j = 0; j < kSlots; ++j) {
                if (bucket.keys[j] == key) {
                    bucket.values[j] = value;
                    return false;
                }
                if (bucket.keys[j] == 0 && freeSlot < 0) freeSlot = static_cast<int>(j);
            }
            if (freeSlot >= 0) {
                bucket.keys[freeSlot] = key;
                bucket.values[freeSlot] = value;
                return true;
            }
            b = (b + 1) & m_mask;
        }
    }

    // A slot of bucket b was freed: keys that moved past b while it was full
    // may now belong in it, so the rest of the chain is placed again.
    void Repair(size_t b) {
        std::vector<std::pair<FileKey, T*>> moved;
        size_t next = (b + 1) & m_mask;
        while (next != b) {
            Bucket& bucket = m_buckets[next];
            bool free = HasFree(bucket);
            for (size_t j = 0; j < kSlots; ++j) {
                if (bucket.keys[j] != 0) moved.emplace_back(bucket.keys[j], bucket.values[j]);
                bucket.keys[j] = 0;
                bucket.values[j] = nullptr;
            }
            if (free) break;
            next = (next + 1) & m_mask;
        }
        for (auto& [key, value] : moved) Place(key, value);
    }

    void Rehash(size_t buckets) {
        std::vector<Bucket> old;
        old.swap(m_buckets);
        m_buckets.assign(buckets, Bucket{});
        m_mask = buckets - 1;
        for (const Bucket& bucket : old)
            for (size_t j = 0; j < kSlots; ++j)
                if (bucket.keys[j] != 0) Place(bucket.keys[j], bucket.values[j]);
    }

    std::vector<Bucket> m_buckets;
    size_t m_mask = 0;
    size_t m_count = 0;
};
