#include "core/Inflate.h"

#include <libdeflate.h>

#include <memory>

namespace {

struct sDecompressorFree_t {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A decompressor is not shared between threads; each thread keeps its own
// for its lifetime (the loader thread and the main thread both inflate).
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, sDecompressorFree_t> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

}  // namespace

bool InflateWhole(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* unpacked) {
    *unpacked = 0;
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (!decompressor || !in || !out) return false;
    size_t size = 0;
    if (libdeflate_zlib_decompress(decompressor, in, inSize, out, capacity, &size) != LIBDEFLATE_SUCCESS)
        return false;
    *unpacked = size;
    return true;
}
