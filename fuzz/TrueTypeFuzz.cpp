// TrueType files (and the collections and other faces FreeType reads) through
// our wrapper: a face of the file loaded, a pixel size set, glyphs rendered
// and cached, and a text drawn by the TrueType rasteriser with any look.
//
// Input: face index, pixel size, look flags, the text (a length byte and its
// bytes), then the font file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "text/FontFiles.h"
#include "text/FreeType.h"
#include "text/TextRasterizer.h"

namespace {

// Large enough for any strike of a seed, small enough that one input stays
// fast whatever outlines the file holds.
constexpr int kMaxPixelSize = 64;

void TouchGlyph(const sGlyphBitmap_t& glyph) {
    FUZZ_CHECK(glyph.width >= 0 && glyph.rows >= 0 && glyph.pitch >= 0);
    FUZZ_CHECK(static_cast<int64_t>(glyph.pitch) * glyph.rows <= static_cast<int64_t>(glyph.pixels.size()));
    FUZZ_CHECK(glyph.pitch >= (glyph.oneBit ? (glyph.width + 7) / 8 : glyph.width));
    volatile uint32_t sum = 0;
    for (uint8_t p : glyph.pixels) sum = sum + p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int faceIndex = in.U8() % 4;
    const int pixelSize = in.U8() % kMaxPixelSize + 1;
    const uint32_t flags = in.U8();
    const std::string text(in.Text());
    const std::string_view font = in.Rest();
    const std::string path = fuzz::ScratchFolder() + "/face.ttf";
    fuzz::WriteBytes(path, font.data(), font.size());

    CFreeType freeType;
    if (!freeType.LoadFaceIndex(path.c_str(), faceIndex)) return 0;
    int cellWidth = 0, lineHeight = 0, baseline = 0;
    if (!freeType.SetPixelSize(pixelSize, &cellWidth, &lineHeight, &baseline)) return 0;

    // Every character of the text, twice: rendered, then from the cache.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < text.size(); ++i) {
            uint16_t code = static_cast<uint8_t>(text[i]);
            if (code >= 0x80 && i + 1 < text.size()) code = static_cast<uint16_t>(code << 8 | uint8_t(text[++i]));
            sGlyphBitmap_t* glyph = nullptr;
            if (freeType.GetGlyphBitmap(&glyph, code)) {
                FUZZ_CHECK(glyph != nullptr);
                TouchGlyph(*glyph);
            }
        }
    }
    FUZZ_CHECK(freeType.CachedGlyphCount() <= kGlyphCacheLimit);

    CFontFiles noBitmapFiles;
    CTextRasterizer rasterizer(noBitmapFiles, &freeType);
    sTextTex_t entry;
    entry.kind = 1;
    entry.size = pixelSize;
    entry.flags = flags;
    entry.colour = 0xFFFFFFFF;
    entry.outline = 0xFF000000;
    entry.background = flags & 0x80 ? 0x80000080 : 0;
    if (rasterizer.Render(entry, text.c_str(), 1)) {
        FUZZ_CHECK(int64_t{entry.width} * entry.height <= int64_t{kTextBufferPixels});
        volatile uint32_t sum = 0;
        for (int64_t p = 0; p < int64_t{entry.width} * entry.height; ++p) sum = sum + rasterizer.Pixels()[p];
    }
    return 0;
}
