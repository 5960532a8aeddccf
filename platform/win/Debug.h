// Debug output: written to standard error (converted to UTF-8) when the
// environment sets ENGINE_DEBUG=1, and handed to a test hook when one is set.
#pragma once

#include <functional>
#include <string>

namespace platform {
void OutputDebugStringA(const char* text);

// Test hook: receives every debug text (GBK, as given) while set.
void SetDebugOutputHook(std::function<void(const std::string&)> hook);
}  // namespace platform

// The engine's code calls these by their short names.
using platform::OutputDebugStringA;
