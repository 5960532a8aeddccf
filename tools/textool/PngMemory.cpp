/*
 * Encodes an RGBA picture into PNG bytes in memory through libpng's simplified write API. On
 * failure it returns false and puts a message in error.
 */
#include "tools/textool/PngMemory.h"

#include <png.h>

bool EncodePngBytes(const sPicture_t& picture, std::vector<uint8_t>* out, std::string* error) {
    // Requires exactly four bytes per pixel, so a 2×3 picture needs 24 bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4) {
        *error = "empty picture";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // The first call sizes the file, the second writes it.
    png_alloc_size_t size = 0;
    // A stride of 0 lets libpng take each row as width × 4 tightly packed bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr)) {
        *error = image.message;
        return false;
    }
    out->resize(size);
    if (!png_image_write_to_memory(&image, out->data(), &size, 0, picture.rgba.data(), 0, nullptr)) {
        *error = image.message;
        return false;
    }
    // Trims the output to the size the second call reports writing.
    out->resize(size);
    return true;
}
