/*
 * Counts and prints the failures the engine reports, and prints download requests without acting
 * on them.
 */
#include "DemoHost.h"

#include <cstdio>

// Each report adds one to the count returned by ReportCount. A missing file or function prints as
// "?", and the detail is appended only when one is given.
void DemoHost::ReportException(const char* file, const char* function, int line, CSeException*, const char* what) {
    ++m_reports;
    std::fprintf(stderr, "engine-demo: engine failure in %s (%s:%d)%s%s\n", function ? function : "?",
                 file ? file : "?", line, what ? ": " : "", what ? what : "");
}

void DemoHost::SendDownloadRequest(const void*, int length) {
    std::printf("engine-demo: download request message of %d bytes\n", length);
}

void DemoHost::RequestDownload(const std::string& path, int textureId, int, int, int) {
    std::printf("engine-demo: download requested: %s (texture %d)\n", path.c_str(), textureId);
}
