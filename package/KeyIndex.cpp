/*
 * Draws one 64-bit seed per process from two random_device values, on first call.
 */
#include "package/KeyIndex.h"

#include <random>

namespace qar {

uint64_t KeyIndexSeed() {
    static const uint64_t seed = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    return seed;
}

}  // namespace qar
