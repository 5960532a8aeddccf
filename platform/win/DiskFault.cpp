/*
 * Keeps the disk fault hook in a shared_ptr under a mutex, plus an atomic flag that lets
 * DiskCallAllowed skip the lock while no hook is set.
 */
#include "platform/win/DiskFault.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_hookMutex;
std::shared_ptr<std::function<bool(DiskCall)>> g_hook;
std::atomic<bool> g_hookSet{false};

}  // namespace

void SetDiskFaultHook(std::function<bool(DiskCall)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = hook ? std::make_shared<std::function<bool(DiskCall)>>(std::move(hook)) : nullptr;
    g_hookSet.store(g_hook != nullptr, std::memory_order_release);
}

bool DiskCallAllowed(DiskCall call) {
    if (!g_hookSet.load(std::memory_order_acquire)) return true;
    std::shared_ptr<std::function<bool(DiskCall)>> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The copied shared_ptr keeps the hook alive for this call even if SetDiskFaultHook
        // replaces it meanwhile.
        hook = g_hook;
    }
    if (!hook || (*hook)(call)) return true;
    errno = EIO;
    return false;
}

}  // namespace platform
