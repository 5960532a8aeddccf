// CFrameCache: the device textures of one size class, lent to users (texture
// blocks) while they are drawn and taken back from the least recently used
// one when the class is full.
//
// The first texture lives in an embedded fallback node that whoever finds no
// free texture shares; the others sit in a recently-used list whose oldest
// end holds new and freed nodes, reused first. A node used in the current or
// the previous frame is not taken from its user.
#pragma once

#include <cstdint>

#include "core/RecentList.h"

template <typename T>
class CFrameCache {
public:
    struct sNode_t;

    // The link a user keeps to the node that lends it a texture.
    class CUser {
    public:
        sNode_t* m_node = nullptr;
    };

    struct sNode_t : sRecentLink_t<sNode_t> {
        T* texture = nullptr;
        CUser* user = nullptr;
        uint32_t lastUsed = 0;
    };

    const uint32_t* frameSource = nullptr;
    uint32_t count = 0;
    sNode_t fallback{};

    uint32_t Now() const { return frameSource ? *frameSource : 0; }

    void Add(T* texture) {
        ++count;
        if (!fallback.texture) {
            fallback = sNode_t{};
            fallback.texture = texture;
            return;
        }
        sNode_t* node = new sNode_t{};
        node->texture = texture;
        m_recent.PushOldest(node);
    }

    // 3: the user kept its node; 2: took a list node from another user; 4: took
    // a free list node; 1: shares the fallback node; 0: empty; -1: unbound.
    int Attach(CUser* user) {
        if (!frameSource) return -1;
        if (count == 0) return 0;
        const uint32_t now = *frameSource;
        if (sNode_t* node = user->m_node) {
            node->lastUsed = now;
            if (node != &fallback) m_recent.MoveToNewest(node);
            return 3;
        }
        sNode_t* least = m_recent.Oldest();
        if (least && (now <= 1 || least->lastUsed < now - 1)) {
            int result = 4;
            if (least->user) {
                least->user->m_node = nullptr;
                result = 2;
            }
            least->user = user;
            least->lastUsed = now;
            user->m_node = least;
            m_recent.MoveToNewest(least);
            return result;
        }
        if (fallback.user) fallback.user->m_node = nullptr;
        fallback.user = user;
        fallback.lastUsed = now;
        user->m_node = &fallback;
        return 1;
    }

    void Touch(sNode_t* node) {
        if (!node) return;
        if (node != &fallback) m_recent.MoveToNewest(node);
        node->lastUsed = Now();
    }

    void Detach(CUser* user) {
        sNode_t* node = user ? user->m_node : nullptr;
        if (!node) return;
        node->user = nullptr;
        node->lastUsed = 0;
        if (node != &fallback) {
            m_recent.Unlink(node);
            m_recent.PushOldest(node);
        }
        user->m_node = nullptr;
    }

    bool AllBusy() const {
        const uint32_t now = Now();
        const sNode_t* least = m_recent.Oldest();
        return least && (now <= 1 || least->lastUsed >= now);
    }

    // Releases every texture (the device is going away) and unlinks users.
    void Clear() {
        if (fallback.user) fallback.user->m_node = nullptr;
        if (fallback.texture) fallback.texture->Release();
        fallback = sNode_t{};
        while (sNode_t* node = m_recent.Oldest()) {
            m_recent.Unlink(node);
            if (node->user) node->user->m_node = nullptr;
            if (node->texture) node->texture->Release();
            delete node;
        }
        count = 0;
    }

private:
    CRecentList<sNode_t> m_recent;  // every node but the fallback
};
