#include "package/NameKey.h"

#include <array>
#include <cstdint>

namespace {

struct KeyTable {
    std::array<uint32_t, 1280> t{};
    KeyTable() {
        uint32_t seed = 0x00100001;
        for (uint32_t i = 0; i < 256; ++i) {
            for (uint32_t j = 0; j < 5; ++j) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                t[i + 256 * j] = seed & 0xFFFF;
            }
        }
    }
};

const KeyTable& Table() {
    static const KeyTable table;
    return table;
}

// One half of the key, continued from (s1, s2). Bytes are taken as signed, so
// bytes from 0x80 up index the 128 entries just before kind * 256 (kinds 1
// and 2 stay within 128..639).
void Hash(const char* path, size_t length, uint32_t kind, const KeyTable& table, uint32_t& s1, uint32_t& s2) {
    for (size_t i = 0; i < length; ++i) {
        int32_t c = static_cast<int8_t>(path[i]);
        if (c >= 'a' && c <= 'z') c -= 32;
        s1 = table.t[static_cast<size_t>(static_cast<int32_t>(kind * 256) + c)] ^ (s1 + s2);
        s2 = static_cast<uint32_t>(c) + s1 + s2 + (s2 << 5) + 3;
    }
}

}  // namespace

NameKeyState AdvanceNameKey(NameKeyState state, const char* bytes, size_t length) {
    if (!bytes || length == 0) return state;
    const KeyTable& table = Table();
    Hash(bytes, length, 1, table, state.high1, state.high2);
    Hash(bytes, length, 2, table, state.low1, state.low2);
    state.length += length;
    return state;
}

FileKey FinishNameKey(const NameKeyState& state) {
    if (state.length == 0) return 0;
    return (static_cast<uint64_t>(state.high1) << 32) | state.low1;
}

FileKey ComputeNameKey(const char* path, size_t length) {
    if (!path || length == 0) return 0;
    return FinishNameKey(AdvanceNameKey(NameKeyState{}, path, length));
}

FileKey ComputeNameKey(const char* path) {
    if (!path) return 0;
    size_t length = 0;
    while (path[length]) ++length;
    return ComputeNameKey(path, length);
}
