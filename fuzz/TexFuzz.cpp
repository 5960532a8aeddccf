// .tex files in both layouts: the older layout's validator, the decoder (its
// block data within the cap), and for every decoded block its pixels
// (inflated when compressed) converted into each device format and uploaded
// into a device texture of the real graphics object on the software device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzGraphics.h"
#include "FuzzSupport.h"
#include "stream/MemoryStream.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"

namespace {

void Convert(const CTexBlock& block, const uint8_t* pixels) {
    const int width = block.width, height = block.height;
    for (int format : {kPixelArgb32, kPixelArgb4444, kPixelDxt3}) {
        const int pitch = format == kPixelDxt3 ? (width + 3) / 4 * 16 : width * (format == kPixelArgb32 ? 4 : 2);
        const int rows = format == kPixelDxt3 ? (height + 3) / 4 : height;
        if (pitch <= 0 || rows <= 0) continue;
        std::vector<uint8_t> out(static_cast<size_t>(pitch) * rows);
        ConvertPixels(format, out.data(), pitch, format == kPixelDxt3 ? rows * 4 : height, block.pixelFormat, pixels,
                      width, height);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirect3DDevice9* device = fuzz::SoftwareGraphic().GetDevice();
    ValidateOldTex(data, size);
    CMemoryStream stream(data, static_cast<unsigned>(size), false);
    std::unique_ptr<CTextureD3D> texture(DecodeTex(stream));
    if (!texture) return 0;
    FUZZ_CHECK(texture->GetMemorySize() <= kMaxImageBytes);
    static uint8_t* scratch = InflateScratch();
    for (uint32_t f = 0; f < texture->GetFrameCount(); ++f) {
        sTexFrame_t* frame = texture->GetFrame(f);
        if (!frame || !frame->blocks) continue;
        for (uint32_t b = 0; b < uint32_t{frame->columns} * frame->rows; ++b) {
            CTexBlock& block = frame->blocks[b];
            if (const uint8_t* pixels = BlockPixels(block, scratch)) Convert(block, pixels);
            block.GetDeviceTexture(device);
        }
    }
    texture->ReleaseBlocks();
    return 0;
}
