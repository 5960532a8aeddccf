// printf-style debug output through the platform's debug-output call. Each
// call formats into its own bounded buffer; no line break is appended.
#pragma once

void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
