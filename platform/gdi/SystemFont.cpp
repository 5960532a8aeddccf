/*
 * Renders GBK text through FreeType for a typeface chosen by FindTypeface. Create opens the face,
 * fixes its pixel size, bold flag, rounded ascent and optional slant once, and keeps them in
 * sImpl_t. MeasureText and DrawText then walk the string with NextChar, load each character's
 * glyph and advance by its rounded width. DrawText renders each glyph to greyscale and merges it
 * into the caller's coverage buffer.
 */
#include "platform/gdi/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>

#include "platform/codepage/GbkChar.h"
#include "platform/gdi/FaceFile.h"
#include "platform/gdi/GbkCodeTable.h"
#include "platform/gdi/TypefaceMatch.h"

namespace platform {

struct CSystemFont::sImpl_t {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int height = 16;
    bool bold = false;
    int ascent = 16;
    // The face is freed before the library because the face belongs to it.
    ~sImpl_t() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// The next character of a GBK string: its UTF-16 code unit (0 for a byte or
// pair without one) and its length in bytes. Pairs follow the code table's
// grid: a pair with a 0x7F trail takes two bytes, as in the font files, and
// has no code unit.
uint16_t NextChar(const uint8_t* p, const uint8_t* end, int* bytes) {
    // The check p + 1 < end ensures that a second byte exists; a lead byte at the end of the
    // string is taken alone, and GbkByteToUtf16 gives it code 0.
    if (p + 1 < end && IsGbkGridChar(p[0], p[1])) {
        *bytes = 2;
        return GbkCharToUtf16(p[0], p[1]);
    }
    *bytes = 1;
    return GbkByteToUtf16(p[0]);
}

// The strength of the synthetic bold stroke in 26.6 units.
FT_Pos BoldStrength(int height) { return std::max<FT_Pos>(64, height * 64 / 16); }

}  // namespace

std::unique_ptr<CSystemFont> CSystemFont::Create(const sSystemFontSpec_t& spec) {
    // Every early return below frees impl, and its destructor closes whatever was already opened.
    if (spec.height < 1 || spec.height > 1024) return nullptr;
    sTypeface_t typeface;
    if (!FindTypeface(spec.gbkFaceName, spec.weight, spec.italic, &typeface)) return nullptr;
    auto impl = std::make_unique<sImpl_t>();
    if (FT_Init_FreeType(&impl->library)) return nullptr;
    if (!OpenFaceFile(impl->library, typeface.path.c_str(), typeface.index, &impl->face)) return nullptr;
    FT_Face face = impl->face;
    if (!FT_IS_SCALABLE(face)) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.height))) return nullptr;
    impl->height = spec.height;
    impl->bold = spec.weight >= 700;
    // The ascender is in 26.6 units and is rounded up to whole pixels: 1000 becomes (1000 + 63) >>
    // 6 = 16.
    impl->ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    if (spec.italic) {
        // In FreeType's 16.16 fixed point, 0x10000 is 1.0, so only the xy term is non-zero and x
        // is shifted by a share of y, slanting the glyphs.
        FT_Matrix shear = {0x10000, 0x3000, 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
    }
    return std::unique_ptr<CSystemFont>(new CSystemFont(std::move(impl), typeface.path));
}

CSystemFont::CSystemFont(std::unique_ptr<sImpl_t> impl, std::string path)
    : m_impl(std::move(impl)), m_path(std::move(path)) {}

CSystemFont::~CSystemFont() = default;

int CSystemFont::MeasureText(const char* gbk, size_t length) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(gbk);
    const uint8_t* end = p + length;
    long width = 0;
    while (p < end) {
        int bytes = 1;
        const uint16_t code = NextChar(p, end, &bytes);
        p += bytes;
        if (FT_Load_Char(m_impl->face, code, FT_LOAD_NO_BITMAP)) continue;
        // The advance is rounded to the nearest pixel: 600 units, which is 9.375 px, gives (600 +
        // 32) >> 6 = 9.
        width += (m_impl->face->glyph->advance.x + 32) >> 6;
        // BoldStrength is at least 64 (one pixel) and grows with the height: a height of 32 gives
        // 128, which adds 2 px per character.
        if (m_impl->bold) width += BoldStrength(m_impl->height) >> 6;
        // Stopping once the width exceeds 2^24 keeps the int cast of the result in range.
        if (width > 1 << 24) break;
    }
    return static_cast<int>(width);
}

void CSystemFont::DrawText(const char* gbk, size_t length, uint8_t* coverage, int width, int height) {
    if (!coverage || width <= 0 || height <= 0) return;
    FT_Face face = m_impl->face;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(gbk);
    const uint8_t* end = p + length;
    long pen = 0;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    // Characters starting at or beyond the right edge are not loaded.
    while (p < end && pen < width) {
        int bytes = 1;
        const uint16_t code = NextChar(p, end, &bytes);
        p += bytes;
        if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP)) continue;
        FT_GlyphSlot slot = face->glyph;
        // Emboldening widens the outline only along x, and the advance grows by the same strength,
        // matching what MeasureText adds.
        if (m_impl->bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_Pos strength = BoldStrength(m_impl->height);
            FT_Outline_EmboldenXY(&slot->outline, strength, 0);
            slot->advance.x += strength;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) continue;
        const FT_Bitmap* bitmap = &slot->bitmap;
        if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
            // The one converted bitmap is reused for every glyph and freed after the loop.
            if (FT_Bitmap_Convert(m_impl->library, bitmap, &converted, 1)) continue;
            bitmap = &converted;
        }
        const int left = static_cast<int>(pen) + slot->bitmap_left;
        // Rows are placed so that the baseline sits 'ascent' pixels below row 0.
        const int top = m_impl->ascent - slot->bitmap_top;
        const int pitch = bitmap->pitch;
        for (unsigned r = 0; r < bitmap->rows; ++r) {
            const int y = top + static_cast<int>(r);
            if (y < 0 || y >= height) continue;
            // A negative pitch means the buffer stores rows bottom-up, so row r is read from the
            // other end.
            const unsigned char* row =
                pitch >= 0 ? bitmap->buffer + r * pitch : bitmap->buffer + (bitmap->rows - 1 - r) * (-pitch);
            for (unsigned c = 0; c < bitmap->width; ++c) {
                const int x = left + static_cast<int>(c);
                if (x < 0 || x >= width) continue;
                // Converted bitmaps hold levels 0..1 (mono) or 0..255.
                uint8_t& out = coverage[static_cast<size_t>(y) * width + x];
                // Taking the larger value keeps ink where the glyphs of neighbouring characters
                // overlap.
                out = std::max(out, row[c]);
            }
        }
        // The pen moves by the rounded advance, which for bold includes the added strength.
        pen += (slot->advance.x + 32) >> 6;
    }
    FT_Bitmap_Done(m_impl->library, &converted);
}

}  // namespace platform
