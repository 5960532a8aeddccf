/*
 * Keeps the host pointer in an atomic; release stores pair with acquire loads across threads.
 */
#include "core/Host.h"

#include <atomic>

namespace {
std::atomic<CEngineHostInterface*> g_host{nullptr};
}

CEngineHostInterface* GetHost() { return g_host.load(std::memory_order_acquire); }

void SetHost(CEngineHostInterface* host) { g_host.store(host, std::memory_order_release); }
