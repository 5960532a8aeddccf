// CRecentList: the recently-used order of the engine's caches (textures,
// device textures of a pool class, text pictures, sound slots). It is an
// intrusive doubly linked list: the newest element is the head, the oldest
// the tail, and every operation is O(1) except Clear.
//
// The element carries its links by deriving publicly from sRecentLink_t<T>,
// so the list allocates nothing and never owns, frees or copies an element:
// the cache that holds the elements decides when one goes. An element sits
// in at most one list at a time.
//
//     struct sEntry_t : sRecentLink_t<sEntry_t> { ... };
//     CRecentList<sEntry_t> recent;
//     recent.PushNewest(&entry);    // a new element
//     recent.MoveToNewest(&entry);  // a hit
//     recent.Oldest();              // the one to evict
#pragma once

#include <cstddef>
#include <iterator>

template <typename T>
struct sRecentLink_t {
    // Read them to walk the list; only the list changes them.
    T* newer = nullptr;  // toward the head; null at the head or outside a list
    T* older = nullptr;  // toward the tail; null at the tail or outside a list

    sRecentLink_t() = default;
    // A copy is a new element and starts outside every list; assigning to an
    // element copies its payload and leaves it where it is in its list.
    sRecentLink_t(const sRecentLink_t&) {}
    sRecentLink_t& operator=(const sRecentLink_t&) { return *this; }
};

template <typename T>
class CRecentList {
public:
    using Link = sRecentLink_t<T>;

    // Walks from the newest element to the oldest. The element under the
    // iterator must keep its place until the iterator has moved on, unless
    // the walk ends there: a loop that unlinks as it goes keeps the next
    // element (Older) itself.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        explicit Iterator(T* element) : m_element(element) {}
        T& operator*() const { return *m_element; }
        T* operator->() const { return m_element; }
        Iterator& operator++() {
            m_element = Older(m_element);
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        T* m_element = nullptr;
    };

    CRecentList() = default;
    CRecentList(const CRecentList&) = delete;
    CRecentList& operator=(const CRecentList&) = delete;

    T* Newest() const { return m_newest; }
    T* Oldest() const { return m_oldest; }
    static T* Newer(const T* element) { return LinkOf(element).newer; }
    static T* Older(const T* element) { return LinkOf(element).older; }
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    Iterator begin() const { return Iterator(m_newest); }
    Iterator end() const { return Iterator(); }

    // True when 'element' is linked here (given that it is in no other list).
    bool Contains(const T* element) const {
        const Link& link = LinkOf(element);
        return link.newer || link.older || m_newest == element;
    }

    // Links an element that is in no list at the head.
    void PushNewest(T* element) {
        Link& link = LinkOf(element);
        link.newer = nullptr;
        link.older = m_newest;
        if (m_newest) LinkOf(m_newest).newer = element;
        else m_oldest = element;
        m_newest = element;
        ++m_size;
    }

    // Links an element that is in no list at the tail, the next to go.
    void PushOldest(T* element) {
        Link& link = LinkOf(element);
        link.older = nullptr;
        link.newer = m_oldest;
        if (m_oldest) LinkOf(m_oldest).older = element;
        else m_newest = element;
        m_oldest = element;
        ++m_size;
    }

    // Takes an element out of the list; an element outside it is left alone.
    void Unlink(T* element) {
        if (!Contains(element)) return;
        Link& link = LinkOf(element);
        if (link.newer) LinkOf(link.newer).older = link.older;
        else m_newest = link.older;
        if (link.older) LinkOf(link.older).newer = link.newer;
        else m_oldest = link.newer;
        link.newer = link.older = nullptr;
        --m_size;
    }

    // Makes an element the newest, linking it if it was outside the list.
    void MoveToNewest(T* element) {
        if (element == m_newest) return;
        Unlink(element);
        PushNewest(element);
    }

    // Unlinks every element, oldest first.
    void Clear() {
        while (m_oldest) Unlink(m_oldest);
    }

private:
    static Link& LinkOf(T* element) { return *element; }
    static const Link& LinkOf(const T* element) { return *element; }

    T* m_newest = nullptr;
    T* m_oldest = nullptr;
    size_t m_size = 0;
};
