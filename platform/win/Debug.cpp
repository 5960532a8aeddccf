/*
 * Sends engine debug text to an optional hook and, when ENGINE_DEBUG is exactly "1", to standard
 * error as UTF-8. The hook is shared with SetDebugOutputHook under one mutex.
 */
#include "platform/win/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/codepage/CodePage.h"

namespace platform {

namespace {
std::mutex g_mutex;
std::function<void(const std::string&)> g_hook;
}  // namespace

void OutputDebugStringA(const char* text) {
    if (!text) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The hook is copied under the lock and called outside it, so a hook may log again or
        // replace itself without deadlocking.
        hook = g_hook;
    }
    if (hook) hook(text);
    const char* flag = std::getenv("ENGINE_DEBUG");
    if (flag && std::strcmp(flag, "1") == 0) {
        std::string utf8 = platform::GbkToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

void SetDebugOutputHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = std::move(hook);
}

}  // namespace platform
