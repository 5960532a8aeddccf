#include "package/NameKey.h"

#include <array>
#include <cstdint>

namespace {

struct KeyTable {
    // Per byte value: the byte as the hash takes it (signed, ASCII letters
    // folded to upper case) and the two table entries it selects. Bytes from
    // 0x80 up are negative and select the 128 entries just before kind *
    // 256 (kinds 1 and 2 stay within 128..639).
    std::array<uint32_t, 256> folded{}, half1{}, half2{};
    KeyTable() {
        std::array<uint32_t, 1280> t{};
        uint32_t seed = 0x00100001;
        for (uint32_t i = 0; i < 256; ++i) {
            for (uint32_t j = 0; j < 5; ++j) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                t[i + 256 * j] = seed & 0xFFFF;
            }
        }
        for (int byte = 0; byte < 256; ++byte) {
            int32_t c = static_cast<int8_t>(static_cast<uint8_t>(byte));
            if (c >= 'a' && c <= 'z') c -= 32;
            folded[static_cast<size_t>(byte)] = static_cast<uint32_t>(c);
            half1[static_cast<size_t>(byte)] = t[static_cast<size_t>(256 + c)];
            half2[static_cast<size_t>(byte)] = t[static_cast<size_t>(512 + c)];
        }
    }
};

const KeyTable& Table() {
    static const KeyTable table;
    return table;
}

// Both halves of the key in one pass, continued from the state: two
// independent chains the processor runs side by side.
void Hash(const char* path, size_t length, const KeyTable& table, NameKeyState& state) {
    uint32_t a1 = state.high1, a2 = state.high2, b1 = state.low1, b2 = state.low2;
    for (size_t i = 0; i < length; ++i) {
        const size_t byte = static_cast<uint8_t>(path[i]);
        const uint32_t c = table.folded[byte];
        a1 = table.half1[byte] ^ (a1 + a2);
        a2 = c + a1 + a2 + (a2 << 5) + 3;
        b1 = table.half2[byte] ^ (b1 + b2);
        b2 = c + b1 + b2 + (b2 << 5) + 3;
    }
    state.high1 = a1;
    state.high2 = a2;
    state.low1 = b1;
    state.low2 = b2;
}

}  // namespace

NameKeyState AdvanceNameKey(NameKeyState state, const char* bytes, size_t length) {
    if (!bytes || length == 0) return state;
    Hash(bytes, length, Table(), state);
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
