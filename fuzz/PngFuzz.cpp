// PNG files as textool and fonttool read them (ReadPngFile), any bytes as the
// file: a picture that reads has the size its header gave, within the limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tools/textool/TexWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchFolder() + "/picture.png";
    fuzz::WriteBytes(path, data, size);
    sPicture_t picture;
    std::string error;
    if (!ReadPngFile(path, &picture, &error)) return 0;
    FUZZ_CHECK(picture.width > 0 && picture.height > 0);
    FUZZ_CHECK(uint64_t(picture.width) * uint64_t(picture.height) <= kMaxPicturePixels);
    FUZZ_CHECK(picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4);
    return 0;
}
