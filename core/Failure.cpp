#include "core/Failure.h"

#include "core/Host.h"

void ReportFailure(const char* file, const char* function, int line, CSeException* exception,
                   const char* what) noexcept {
    CEngineHostInterface* host = GetHost();
    if (!host) return;
    try {
        host->ReportException(file, function, line, exception, what);
    } catch (...) {
        // The host's own failure must not escape through the engine.
    }
}
