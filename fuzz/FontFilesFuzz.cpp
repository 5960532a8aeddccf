// Bitmap font files and face pictures as a client folder holds them: the six
// glyph files missing, short, exact or long with any contents, any face file,
// then texts drawn by the bitmap rasteriser with any look, face codes
// included, and the ink and face queries with any arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "text/FontFiles.h"
#include "text/TextRasterizer.h"

namespace {

constexpr int kBitmapSizes[3] = {12, 14, 16};

// A glyph file of 'size' bytes: the pattern repeated (zeros without one).
std::vector<uint8_t> Tiled(std::string_view pattern, size_t size) {
    std::vector<uint8_t> file(size, 0);
    if (!pattern.empty())
        for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(pattern[i % pattern.size()]);
    return file;
}

void WriteFolder(fuzz::Input& in, const std::string& folder) {
    fuzz::EmptyFolder(folder);
    for (const sFontFileSpec_t& spec : kFontFileSpecs) {
        const std::string path = folder + "/" + spec.name;
        const uint8_t mode = in.U8() % 4;
        if (mode == 0) continue;  // missing
        if (spec.size == 0) {     // face.fnt: the bytes as they come
            const std::string_view bytes = in.Bytes(in.U16());
            fuzz::WriteBytes(path, bytes.data(), bytes.size());
            continue;
        }
        size_t size = static_cast<size_t>(spec.size);
        if (mode == 2) size = in.U16() % size;
        if (mode == 3) size += in.U8() + 1u;
        const std::vector<uint8_t> file = Tiled(in.Text(), size);
        fuzz::WriteBytes(path, file.data(), file.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string folder = fuzz::ScratchFolder() + "/font";
    WriteFolder(in, folder);
    CFontFiles files;
    files.LoadFontFolder(folder);

    for (int i = 0; i < 4 && !in.Empty(); ++i) {
        const int fontSize = static_cast<int>(in.U32());
        const int glyph = static_cast<int>(in.U32());
        const int row = static_cast<int>(in.U32()), column = static_cast<int>(in.U32());
        files.AsciiInk(fontSize, glyph, row, column);
        files.GbkInk(fontSize, glyph, row, column);
        if (const uint16_t* face = files.FacePicture(glyph)) {
            FUZZ_CHECK(files.FaceCount() > 0 && files.FaceCount() <= kMaxFaceCount);
            volatile uint32_t sum = 0;
            for (int p = 0; p < kFacePixels; ++p) sum = sum + CFontFiles::FaceColour(face[p]);
        }
    }

    CTextRasterizer rasterizer(files, nullptr);
    for (int i = 0; i < 4 && !in.Empty(); ++i) {
        sTextTex_t entry;
        entry.size = kBitmapSizes[in.U8() % 3];
        entry.colour = in.U32();
        entry.background = in.U32();
        entry.outline = in.U32();
        entry.flags = in.U32();
        const std::string text(in.Text());  // a NUL ends the string early, as it would in the host's
        if (!rasterizer.Render(entry, text.c_str(), static_cast<uint32_t>(i))) continue;
        FUZZ_CHECK(entry.width >= 1 && entry.height >= 1);
        FUZZ_CHECK(int64_t{entry.width} * entry.height <= int64_t{kTextBufferPixels});
        volatile uint32_t sum = 0;
        const uint32_t* pixels = rasterizer.Pixels();
        for (int64_t p = 0; p < int64_t{entry.width} * entry.height; ++p) sum = sum + pixels[p];
    }
    return 0;
}
