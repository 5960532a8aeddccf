// 32-bit arithmetic on values a host passes in: products and sums are formed
// in 64 bits and clamped back, so no setting can overflow a particle field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace weather {

constexpr int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// a x b / divisor, truncated towards zero as 32-bit code would.
constexpr int32_t MulDiv(int64_t a, int64_t b, int64_t divisor) { return Clamp32(a * b / divisor); }

constexpr int32_t Add(int64_t a, int64_t b) { return Clamp32(a + b); }

}  // namespace weather
