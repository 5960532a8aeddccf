/*
 * Implements the example host's failure and download callbacks: each one counts a failure and
 * prints a line to stderr, since this host expects none of them.
 */
#include "ExampleHost.h"

#include <cstdio>

#include "engine/SeException.h"

void ExampleHost::ReportException(const char* file, const char* function, int line, CSeException* exception,
                                  const char* what) {
    ++m_failures;
    // Missing file or function names print as "?"; the fault code and message are appended only
    // when given.
    std::fprintf(stderr, "engine-host: the engine failed in %s (%s, line %d)", function ? function : "?",
                 file ? file : "?", line);
    if (exception) std::fprintf(stderr, ": fault 0x%08X", exception->GetCode());
    if (what) std::fprintf(stderr, ": %s", what);
    std::fprintf(stderr, "\n");
}

void ExampleHost::SendDownloadRequest(const void*, int length) {
    ++m_failures;
    std::fprintf(stderr, "engine-host: unexpected download request of %d bytes\n", length);
}

void ExampleHost::RequestDownload(const std::string& path, int textureId, int, int, int) {
    ++m_failures;
    std::fprintf(stderr, "engine-host: unexpected download request for %s (texture %d)\n", path.c_str(), textureId);
}
