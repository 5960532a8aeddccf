#include "package/NameKey.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

struct KeyTable {
    // Per byte value, the two table entries it selects and the byte as the
    // hash adds it (signed, ASCII letters folded to upper case) plus the
    // constant 3 the step adds with it; one entry per byte in one cache
    // line's reach. Bytes from 0x80 up are negative and select the 128
    // entries just before kind * 256 (kinds 1 and 2 stay within 128..639).
    struct Byte {
        uint32_t half1 = 0, half2 = 0, folded3 = 0, unused = 0;
    };
    std::array<Byte, 256> bytes{};
    constexpr KeyTable() {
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
            Byte& b = bytes[static_cast<size_t>(byte)];
            b.folded3 = static_cast<uint32_t>(c) + 3;
            b.half1 = t[static_cast<size_t>(256 + c)];
            b.half2 = t[static_cast<size_t>(512 + c)];
        }
    }
};

// Made by the compiler: no first-use guard on the way of every key.
constexpr KeyTable kTable{};

// One byte of both halves: two independent chains the processor runs side
// by side.
inline void Step(unsigned char byte, uint32_t& a1, uint32_t& a2, uint32_t& b1, uint32_t& b2) {
    const KeyTable::Byte& e = kTable.bytes[byte];
    a1 = e.half1 ^ (a1 + a2);
    a2 = e.folded3 + a1 + a2 + (a2 << 5);
    b1 = e.half2 ^ (b1 + b2);
    b2 = e.folded3 + b1 + b2 + (b2 << 5);
}

// Both halves of the key, continued from the state; four bytes a turn to
// keep the loop's own work small beside the chains.
void Hash(const char* path, size_t length, NameKeyState& state) {
    uint32_t a1 = state.high1, a2 = state.high2, b1 = state.low1, b2 = state.low2;
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        Step(p[i], a1, a2, b1, b2);
        Step(p[i + 1], a1, a2, b1, b2);
        Step(p[i + 2], a1, a2, b1, b2);
        Step(p[i + 3], a1, a2, b1, b2);
    }
    for (; i < length; ++i) Step(p[i], a1, a2, b1, b2);
    state.high1 = a1;
    state.high2 = a2;
    state.low1 = b1;
    state.low2 = b2;
}

}  // namespace

NameKeyState AdvanceNameKey(NameKeyState state, const char* bytes, size_t length) {
    if (!bytes || length == 0) return state;
    Hash(bytes, length, state);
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
    return ComputeNameKey(path, std::strlen(path));
}
