// The rasteriser's per-pixel loops built for AVX2, eight pixels at a time.
// The standard headers come first, built as everything else; only the loops
// below the target pragma may use AVX2, and Raster.cpp calls them only on
// processors that have it.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/d3d9/Raster.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#define ENGINE_RASTER_AVX2 1
#include "platform/d3d9/RasterKernels.h"

namespace platform::d3d9 {

const RowKernels& Avx2Kernels() {
    static constexpr RowKernels kKernels = MakeKernels<Avx2>();
    return kKernels;
}

}  // namespace platform::d3d9
#pragma GCC pop_options
