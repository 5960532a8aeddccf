/*
 * Gives a 32-bit millisecond tick from the monotonic clock, or from a test hook while one is
 * installed, plus a sleep that resumes after interruptions. An atomic flag lets the tick skip the
 * mutex when no hook is set.
 */
#include "platform/win/Time.h"

#include <time.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_hookMutex;
std::shared_ptr<std::function<uint32_t()>> g_hook;
std::atomic<bool> g_hookSet{false};

}  // namespace

uint32_t GetTickCount() {
    if (g_hookSet.load(std::memory_order_acquire)) {
        std::shared_ptr<std::function<uint32_t()>> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            // Copying the shared pointer under the lock lets the hook run unlocked, even if a
            // concurrent SetTickCountHook replaces it.
            hook = g_hook;
        }
        if (hook) return (*hook)();
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void Sleep(uint32_t milliseconds) {
    timespec delay;
    delay.tv_sec = milliseconds / 1000;
    delay.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // nanosleep writes the unslept remainder back into delay, so each retry sleeps only what is
    // left.
    while (nanosleep(&delay, &delay) != 0) {
    }
}

void SetTickCountHook(std::function<uint32_t()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = hook ? std::make_shared<std::function<uint32_t()>>(std::move(hook)) : nullptr;
    g_hookSet.store(g_hook != nullptr, std::memory_order_release);
}

}  // namespace platform
