// Millisecond ticks and sleeping.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {
// Monotonic milliseconds, truncated to 32 bits: the value wraps after about
// 49.7 days, and callers compare ticks by signed difference.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

// Test hook: while set, GetTickCount answers from this function.
void SetTickCountHook(std::function<uint32_t()> hook);
}  // namespace platform

// The engine's code calls these by their short names.
using platform::GetTickCount;
using platform::Sleep;
