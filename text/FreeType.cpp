/*
 * Wraps one FreeType library and a list of loaded faces, one of them current, each with its own
 * size metrics and glyph cache. SetPixelSize applies a size to the current face only when it
 * changes. GetGlyphBitmap then finds or renders glyphs keyed by character code and that size. The
 * cache is a map that owns the glyphs, a recency list and an index into that list, and all three
 * must change together.
 */
#include "text/FreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/FaceFile.h"

CFreeType::CFreeType() {
    // A failed init leaves the library null, and every later LoadFaceIndex then refuses.
    if (FT_Init_FreeType(&m_library)) m_library = nullptr;
}

CFreeType::~CFreeType() {
    m_faces.clear();  // glyphs and records; the faces close with the library
    if (m_library) FT_Done_FreeType(m_library);
}

CFreeType::sFace_t* CFreeType::Current() {
    if (m_current < 0 || m_current >= FaceCount() || !m_faces[m_current]->face) return nullptr;
    return m_faces[m_current].get();
}

const CFreeType::sFace_t* CFreeType::Current() const {
    return const_cast<CFreeType*>(this)->Current();
}

bool CFreeType::SelectFace(int number) {
    if (number < 0 || number >= FaceCount()) return false;
    m_current = number;
    return true;
}

bool CFreeType::LoadFace(const char* path) { return LoadFaceIndex(path, 0); }

bool CFreeType::LoadFaceIndex(const char* path, int index) {
    if (!m_library || !path || index < 0) return false;
    auto record = std::make_unique<sFace_t>();
    record->path = path;
    // The record is dropped on failure, so face numbers count only the faces that opened.
    if (!platform::OpenFaceFile(m_library, path, index, &record->face)) return false;
    m_faces.push_back(std::move(record));
    return true;
}

bool CFreeType::ApplySize(sFace_t& record, int size) {
    FT_Face face = record.face;
    ++record.sizeRequests;
    if (FT_IS_SCALABLE(face)) {
        if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size))) return false;
    } else {
        // A bitmap-only face: the size picks one of its strikes, clamped to
        // the last, and the strike is selected as it is.
        if (face->num_fixed_sizes <= 0) return false;
        if (size > face->num_fixed_sizes - 1) size = face->num_fixed_sizes - 1;
        if (FT_Select_Size(face, size)) return false;
    }
    // Font units times the 16.16 y_scale give 26.6 pixels, hence the 1/64/65536. With y_scale
    // 32768 (16 px on a 2048-unit em), an ascender of 1854 gives ceil(14.5) = 15 and a descender
    // of -434 gives a descent of -3.
    const float yScale = static_cast<float>(face->size->metrics.y_scale);
    const float unit = 1.0f / 64.0f / 65536.0f;
    record.ascent = static_cast<int>(std::ceil(static_cast<float>(face->ascender) * yScale * unit));
    record.descent = -static_cast<int>(std::floor(-static_cast<float>(face->descender) * yScale * unit));
    // Bitmap strikes carry their own 26.6 metrics: the ascender rounds up to a whole pixel and the
    // descender shifts down to one.
    if (!FT_IS_SCALABLE(face)) {
        record.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        record.descent = static_cast<int>(face->size->metrics.descender >> 6);
    }
    record.lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    record.cellWidth = static_cast<int>(face->size->metrics.max_advance >> 6);
    // For a bitmap-only face this stores the clamped strike index, which is also the size half of
    // the glyph cache key.
    record.pixelSize = size;
    return true;
}

bool CFreeType::SetPixelSize(int size, int* cellWidth, int* lineHeight, int* baselineOffset) {
    sFace_t* record = Current();
    // Sizes below 1 are refused: for a bitmap-only face they would index
    // before its strike table.
    if (!record || size < 1) return false;
    if (size != record->pixelSize && !ApplySize(*record, size)) return false;
    // Metrics are written only when all three pointers are given. baselineOffset is the depth
    // below the baseline, which is 3 for the descent above.
    if (cellWidth && lineHeight && baselineOffset) {
        *cellWidth = record->cellWidth;
        *lineHeight = record->lineHeight;
        *baselineOffset = -record->descent;
    }
    return true;
}

bool CFreeType::RenderGlyph(sFace_t& record, uint16_t code, sGlyphBitmap_t* glyph) {
    FT_Face face = record.face;
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_COLOR)) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return false;
    const FT_GlyphSlot slot = face->glyph;
    glyph->left = slot->bitmap_left;
    // With ascent 15 and a bitmap top 11 pixels above the baseline, the first bitmap row lies 4
    // rows below the top of the line box.
    glyph->topOffset = record.ascent - slot->bitmap_top;
    const FT_Bitmap* bitmap = &slot->bitmap;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    int scale = 1;  // multiplier that brings converted levels to 0..255
    if (bitmap->pixel_mode != FT_PIXEL_MODE_MONO && bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
        // 2- and 4-bit, and colour bitmaps become one coverage byte per pixel.
        if (FT_Bitmap_Convert(m_library, bitmap, &converted, 1)) return false;
        // Conversion keeps the source levels of 0..3 or 0..15, so they are stretched to 0..255: 3
        // x 85 and 15 x 17 both give 255.
        if (bitmap->pixel_mode == FT_PIXEL_MODE_GRAY2) scale = 85;
        if (bitmap->pixel_mode == FT_PIXEL_MODE_GRAY4) scale = 17;
        bitmap = &converted;
    }
    glyph->width = static_cast<int32_t>(bitmap->width);
    glyph->rows = static_cast<int32_t>(bitmap->rows);
    glyph->oneBit = bitmap->pixel_mode == FT_PIXEL_MODE_MONO ? 1 : 0;
    glyph->pitch = std::abs(bitmap->pitch);
    glyph->pixels.assign(size_t(glyph->rows) * glyph->pitch, 0);
    for (int r = 0; r < glyph->rows; ++r) {
        // A negative pitch stores the bottom row first, so output row r reads source row rows - 1
        // - r to keep the top row first.
        const unsigned char* row = bitmap->pitch >= 0 ? bitmap->buffer + size_t(r) * bitmap->pitch
                                                      : bitmap->buffer + size_t(glyph->rows - 1 - r) * glyph->pitch;
        uint8_t* out = &glyph->pixels[size_t(r) * glyph->pitch];
        if (scale == 1) {
            std::memcpy(out, row, glyph->pitch);
        } else {
            for (int c = 0; c < glyph->pitch; ++c) out[c] = static_cast<uint8_t>(row[c] * scale);
        }
    }
    FT_Bitmap_Done(m_library, &converted);
    return true;
}

bool CFreeType::GetGlyphBitmap(sGlyphBitmap_t** out, uint16_t code) {
    sFace_t* record = Current();
    if (!record || !out) return false;
    // The code goes in the high half and the pixel size in the low half, so code 0x4E2D at size 16
    // is 0x4E2D0010. The same character at another size is a separate entry.
    const uint32_t key = uint32_t(code) << 16 | (uint32_t(record->pixelSize) & 0xFFFF);
    if (auto found = record->glyphs.find(key); found != record->glyphs.end()) {
        record->recency.splice(record->recency.begin(), record->recency, record->recencyNodes[key]);
        *out = found->second.get();
        return true;
    }
    auto glyph = std::make_unique<sGlyphBitmap_t>();
    if (!RenderGlyph(*record, code, glyph.get())) return false;
    sGlyphBitmap_t* result = glyph.get();
    record->glyphs.emplace(key, std::move(glyph));
    record->recency.push_front(key);
    record->recencyNodes[key] = record->recency.begin();
    *out = result;
    // Eviction runs after the insertion and takes from the back of the recency list. The glyph
    // just returned sits at the front and survives, and 301 entries drop to 271.
    if (static_cast<int>(record->glyphs.size()) > kGlyphCacheLimit) Evict(*record);
    return true;
}

void CFreeType::Evict(sFace_t& record) {
    for (int i = 0; i < kGlyphEvictBatch && !record.recency.empty(); ++i) {
        const uint32_t key = record.recency.back();
        record.recency.pop_back();
        record.recencyNodes.erase(key);
        record.glyphs.erase(key);
    }
}

int CFreeType::CachedGlyphCount() const {
    const sFace_t* record = Current();
    return record ? static_cast<int>(record->glyphs.size()) : 0;
}

bool CFreeType::IsCached(uint16_t code, int size) const {
    const sFace_t* record = Current();
    return record && record->glyphs.count(uint32_t(code) << 16 | (uint32_t(size) & 0xFFFF)) != 0;
}

int CFreeType::SizeRequests() const {
    const sFace_t* record = Current();
    return record ? record->sizeRequests : 0;
}

CFreeType* GetFreeType() {
    // Constructed on the first call and destroyed along with the module's other statics.
    static CFreeType freeType;
    return &freeType;
}
