// The vtable entry of a virtual member function, for tests that pin the
// slot order of the host-boundary interfaces. Under the Itanium C++ ABI a
// pointer to a virtual member holds 1 + its byte offset in the table; the
// virtual destructor at slot 0 takes two entries, so slot n sits at entry
// n + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename F>
size_t VtableEntry(F function) {
    struct Raw {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(function) == sizeof(raw));
    std::memcpy(&raw, &function, sizeof raw);
    return (raw.pointer - 1) / sizeof(void*);
}
