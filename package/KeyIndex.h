// An open-addressing hash index from a nonzero 64-bit name key to a record
// pointer (linear probing, backward-shift deletion). Name keys are already
// well mixed, so a lookup is one multiply and usually one probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Types.h"

template <typename T>
class KeyIndex {
public:
    void Clear() {
        m_slots.clear();
        m_count = 0;
        m_mask = 0;
    }
    void Reserve(size_t count) {
        size_t want = 16;
        while (want < count * 2) want <<= 1;
        if (want > m_slots.size()) Rehash(want);
    }
    size_t Size() const { return m_count; }

    // Enters or replaces; key 0 is never entered.
    void Insert(FileKey key, T* value) {
        if (key == 0) return;
        if ((m_count + 1) * 2 > m_slots.size()) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        size_t i = Slot(key);
        while (m_slots[i].key != 0 && m_slots[i].key != key) i = (i + 1) & m_mask;
        if (m_slots[i].key == 0) ++m_count;
        m_slots[i].key = key;
        m_slots[i].value = value;
    }

    T* Find(FileKey key) const {
        const Entry* slots = m_slots.data();
        if (key == 0 || !slots) return nullptr;
        size_t i = Slot(key);
        for (;;) {
            const Entry& e = slots[i];
            if (e.key == key) return e.value;
            if (e.key == 0) return nullptr;
            i = (i + 1) & m_mask;
        }
    }

    // Removes the key when it maps to value (or to anything when value is null).
    void Erase(FileKey key, const T* value = nullptr) {
        if (key == 0 || m_slots.empty()) return;
        size_t i = Slot(key);
        while (m_slots[i].key != key) {
            if (m_slots[i].key == 0) return;
            i = (i + 1) & m_mask;
        }
        if (value && m_slots[i].value != value) return;
        // Backward shift: pull later members of the probe run into the hole.
        size_t hole = i;
        size_t j = i;
        for (;;) {
            j = (j + 1) & m_mask;
            if (m_slots[j].key == 0) break;
            size_t home = Slot(m_slots[j].key);
            bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = Entry{};
        --m_count;
    }

    template <typename F>
    void ForEach(F f) const {
        for (const Entry& e : m_slots)
            if (e.key != 0) f(e.key, e.value);
    }

private:
    struct Entry {
        FileKey key = 0;
        T* value = nullptr;
    };
    size_t Slot(FileKey key) const {
        return static_cast<size_t>(((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull) >> 20) & m_mask;
    }
    void Rehash(size_t size) {
        std::vector<Entry> old;
        old.swap(m_slots);
        m_slots.assign(size, Entry{});
        m_mask = size - 1;
        m_count = 0;
        for (const Entry& e : old)
            if (e.key != 0) Insert(e.key, e.value);
    }

    std::vector<Entry> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
