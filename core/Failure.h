// The handler chain every reporting engine method wraps its body in: a caught
// CSeException, std::exception or anything else is passed to the host's
// ReportException with the source name, "Class::Method" and the line, and the
// method returns its failure value. No exception leaves the engine.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "engine/SeException.h"

// Calls the host's ReportException when there is a host; never throws.
void ReportFailure(const char* file, const char* function, int line, CSeException* exception,
                   const char* what) noexcept;

// Runs 'body' and returns its result, or 'failure' after a report.
template <typename Result, typename Body>
Result Guarded(const char* file, const char* function, int line, Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (CSeException& e) {
        ReportFailure(file, function, line, &e, nullptr);
    } catch (const std::exception& e) {
        ReportFailure(file, function, line, nullptr, e.what());
    } catch (...) {
        ReportFailure(file, function, line, nullptr, nullptr);
    }
    return failure;
}

// The same for methods without a result; true when the body completed.
template <typename Body>
bool GuardedVoid(const char* file, const char* function, int line, Body&& body) noexcept {
    return Guarded(file, function, line, false, [&] {
        std::forward<Body>(body)();
        return true;
    });
}
