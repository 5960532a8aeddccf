/*
 * Formats the message into an 8192-byte stack buffer, truncating longer text, then sends it to
 * OutputDebugStringA.
 */
#include "core/DebugTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/win/Debug.h"

void DebugTrace(const char* format, ...) {
    if (!format) return;
    char buffer[8192] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
}
