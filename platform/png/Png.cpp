// PNG output of pictures (frames of tests and tools) through libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/png/Png.h"

namespace platform {
namespace {

// Closes the file on every return, including the one after libpng jumps back to the setjmp point.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

}  // namespace

// Writes row by row through one row buffer, turning each ARGB pixel into RGB or RGBA bytes. Any
// libpng error lands at the setjmp and returns false.
bool WritePng(const std::string& path, const uint32_t* argb, int width, int height, int pitchPixels, bool alpha) {
    // Sides are bounded and the pitch must cover a row; rows are addressed as y × pitchPixels.
    constexpr int kMaxSide = 65536;
    if (!argb || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || pitchPixels < width)
        return false;
    FileCloser out{std::fopen(path.c_str(), "wb")};
    if (!out.file) return false;

    // With no error handlers given, libpng reports errors by jumping to png_jmpbuf.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int channels = alpha ? 4 : 3;
    // Made before setjmp, so no object is constructed between setjmp and a jump back to it.
    std::vector<png_byte> row(static_cast<size_t>(width) * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib level 3 on its 0..9 scale.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = argb + static_cast<size_t>(y) * static_cast<size_t>(pitchPixels);
        png_byte* p = row.data();
        for (int x = 0; x < width; ++x) {
            // Example: 0x80FF2010 is written as FF 20 10, then 80 with alpha.
            uint32_t c = in[x];
            *p++ = static_cast<png_byte>(c >> 16);
            *p++ = static_cast<png_byte>(c >> 8);
            *p++ = static_cast<png_byte>(c);
            if (alpha) *p++ = static_cast<png_byte>(c >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are pushed out here so a failed write shows in the result; FileCloser then
    // closes the file.
    return std::fflush(out.file) == 0;
}

}  // namespace platform
