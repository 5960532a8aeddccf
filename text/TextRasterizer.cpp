/*
 * Rasterises one text cache entry into the shared static ARGB buffer: Render checks the size, then
 * picks the bitmap-font, TrueType or system-typeface path from the kind and size. Each path works
 * out a picture width W and height H, refuses pictures the buffer cannot hold, clears W x H pixels
 * and moves a pen rightwards through the GBK string, writing row-major through the clipped Put.
 * Bitmap and TrueType pictures then go through PostEffects, while system pictures may only get
 * Outline, which uses the static marks array as scratch. The buffer belongs to no instance, so
 * each Render overwrites the previous picture, and the system font is kept between calls until the
 * kind or size changes.
 */
#include "text/TextRasterizer.h"

#include <algorithm>
#include <cstring>

#include "core/Failure.h"
#include "platform/gdi/GbkCodeTable.h"
#include "platform/gdi/SystemFont.h"
#include "text/FontFiles.h"
#include "text/FreeTypeInterface.h"
#include "text/GbkText.h"
#include "text/TextReport.h"

namespace {

// The shared buffer, and the outline pass's marks beside it; static storage,
// so they live exactly as long as the library.
uint32_t s_buffer[kTextBufferPixels];
uint8_t s_marks[kTextBufferPixels];

uint32_t* Buffer() { return s_buffer; }
uint8_t* Marks() { return s_marks; }

// The alpha byte of a 32-bit ARGB colour, 0..255.
inline uint32_t Alpha(uint32_t c) { return c >> 24; }

// Every write is clipped to the picture: face pictures are 12 rows high in
// pictures that may be lower, and a failed glyph may move the pen past the
// right edge.
inline void Put(int x, int y, int W, int H, uint32_t colour) {
    // Row-major with stride W: pixel (3, 2) in a picture 10 pixels wide is index 23.
    if (x >= 0 && y >= 0 && x < W && y < H) Buffer()[size_t(y) * W + x] = colour;
}

struct sSystemFace_t {
    const char* name;
    int weight;
    bool italic;
};

// Kinds 4..18.
const sSystemFace_t kSystemFaces[15] = {
    {"\xD0\xC2\xCB\xCE\xCC\xE5", 400, false},          // 新宋体
    {"\xBF\xAC\xCC\xE5_GB2312", 400, false},           // 楷体_GB2312
    {"\xBA\xDA\xCC\xE5", 400, false},                  // 黑体
    {"\xB7\xC2\xCB\xCE_GB2312", 400, false},           // 仿宋_GB2312
    {"\xD0\xC2\xCB\xCE\xCC\xE5", 400, true},           // 新宋体, italic
    {"\xD0\xC2\xCB\xCE\xCC\xE5", 700, false},          // 新宋体, bold
    {"\xD3\xD7\xD4\xB2", 400, false},                  // 幼圆
    {"\xC1\xA5\xCA\xE9", 400, false},                  // 隶书
    {"\xB7\xBD\xD5\xFD\xCA\xE6\xCC\xE5", 400, false},  // 方正舒体
    {"\xB7\xBD\xD5\xFD\xD2\xA6\xCC\xE5", 400, false},  // 方正姚体
    {"\xBB\xAA\xCE\xC4\xB2\xCA\xD4\xC6", 400, false},  // 华文彩云
    {"\xBB\xAA\xCE\xC4\xCF\xB8\xBA\xDA", 400, false},  // 华文细黑
    {"\xBB\xAA\xCE\xC4\xD0\xC2\xCE\xBA", 400, false},  // 华文新魏
    {"\xBB\xAA\xCE\xC4\xD0\xD0\xBF\xAC", 400, false},  // 华文行楷
    {"\xBB\xAA\xCE\xC4\xD6\xD0\xCB\xCE", 400, false},  // 华文中宋
};

}  // namespace

// Only a reference to the font files is kept, so they must outlive the rasteriser; a null FreeType
// interface is allowed and makes each TrueType glyph fail on its own.
CTextRasterizer::CTextRasterizer(const CFontFiles& files, CFreeTypeInterface* freeType)
    : m_files(files), m_freeType(freeType) {
    m_gamma.Build(1.5f, 1.5f, 1.4f, 0);
}

CTextRasterizer::~CTextRasterizer() = default;

// Points at the buffer that every rasteriser shares; the picture stays valid only until the next
// Render, and its row stride is the entry's width.
const uint32_t* CTextRasterizer::Pixels() const { return Buffer(); }

bool CTextRasterizer::Render(sTextTex_t& entry, const char* text, uint32_t frame) {
    // A null string or a size of 0 or below leaves last used unchanged; once past this check, last
    // used is set even when the chosen path then fails.
    if (!text || entry.size < 1) return false;
    entry.lastUsed = frame;
    const int kind = entry.kind, size = entry.size;
    // The bitmap files cover only these three sizes; kind 0 at any other size, such as 13, falls
    // through to the TrueType path.
    if (kind == 0 && (size == 12 || size == 14 || size == 16)) return RenderBitmap(entry, text);
    if (kind >= 0 && kind <= 2) return RenderTrueType(entry, text);
    // Kind 3, and any kind outside 0..2 and 4..18, matches no path and returns false.
    if (kind >= kFirstSystemKind && kind <= kLastSystemKind) return RenderSystem(entry, text);
    return false;
}

// Draws one face picture, kFaceSide pixels square, at the pen from row 0, its number taken from
// the trail byte. Rows at H or below are cut off, and pixels whose FaceColour is 0 stay clear. A
// missing picture draws nothing, but callers still move the pen 12 pixels.
void CTextRasterizer::DrawFace(uint8_t trail, int pen, int W, int H) {
    const uint16_t* picture = m_files.FacePicture(FaceNumber(trail));
    if (!picture) return;
    for (int r = 0; r < kFaceSide && r < H; ++r)
        for (int c = 0; c < kFaceSide; ++c)
            if (const uint32_t colour = CFontFiles::FaceColour(picture[r * kFaceSide + c])) Put(pen + c, r, W, H, colour);
}

bool CTextRasterizer::RenderBitmap(sTextTex_t& entry, const char* text) {
    // The work runs through Guarded under the fixed report name and line from TextReport.h.
    return Guarded(text::kSource, "CFontD3D::GetTextTexFNT", text::kLineGetTextTexFNT, false, [&] {
        const int size = entry.size;
        // One spare column and one spare row: double-byte glyphs fill rows 1..size-1, so row 0 and
        // the last row, row size, stay blank, and the underline goes in that last row.
        const int W = GbkTextWidth(text, nullptr, size) + 1, H = size + 1;
        entry.baselineOffset = 0;
        // The buffer is reserved as 64 rows per column.
        if (int64_t(W) * 256 > int64_t(kTextBufferBytes)) return false;
        // Only the W x H pixels the picture uses are cleared; the width check allows W up to 5120,
        // and H is at most 17.
        std::fill(Buffer(), Buffer() + size_t(W) * H, 0u);
        const uint32_t colour = entry.colour;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
        // The pen starts at 1, leaving a one-pixel left margin; each case moves it by the glyph's
        // cell width and moves p by the glyph's byte count.
        int pen = 1;
        while (*p) {
            switch (ClassifyGbk(p[0], p[1])) {
                // Face codes draw a picture 12 pixels wide whatever the font size.
                case eGbkClass::Face:
                    DrawFace(p[1], pen, W, H);
                    pen += 12;
                    p += 2;
                    break;
                case eGbkClass::Double: {
                    const int glyph = GbkGlyphIndex(p[0], p[1]);
                    // A double-byte glyph is size pixels wide and size-1 rows high, moved down one
                    // row.
                    for (int r = 0; r < size - 1; ++r)
                        for (int c = 0; c < size; ++c)
                            if (m_files.GbkInk(size, glyph, r, c)) Put(pen + c, r + 1, W, H, colour);
                    pen += size;
                    p += 2;
                    break;
                }
                case eGbkClass::Single: {
                    const int glyph = AsciiGlyphIndex(p[0]);
                    // At size 12 ASCII glyphs are 6 x 12 and start on row 0; at sizes 14 and 16
                    // they are size/2 wide and size-1 high, and are moved down one row like the
                    // double-byte glyphs.
                    if (size == 12) {
                        for (int r = 0; r < 12; ++r)
                            for (int c = 0; c < 6; ++c)
                                if (m_files.AsciiInk(12, glyph, r, c)) Put(pen + c, r, W, H, colour);
                    } else {
                        for (int r = 0; r < size - 1; ++r)
                            for (int c = 0; c < size / 2; ++c)
                                if (m_files.AsciiInk(size, glyph, r, c)) Put(pen + c, r + 1, W, H, colour);
                    }
                    pen += size / 2;
                    p += 1;
                    break;
                }
            }
        }
        entry.width = W;
        entry.height = H;
        PostEffects(entry, W, H, false);
        return true;
    });
}

bool CTextRasterizer::RenderTrueType(sTextTex_t& entry, const char* text) {
    return Guarded(text::kSource, "CFontD3D::GetTextTexFreeType", text::kLineGetTextTexFreeType, false, [&] {
        const int size = entry.size;
        int cellWidth = size, lineHeight = size;
        // SetPixelSize updates the line height and the entry's baseline offset; without a FreeType
        // interface, both values default to size and the baseline offset keeps whatever value it
        // had.
        if (m_freeType) m_freeType->SetPixelSize(size, &cellWidth, &lineHeight, &entry.baselineOffset);
        // Two spare columns and one spare row; WordPixel adds 1 to every glyph row.
        const int W = GbkTextWidth(text, nullptr, size) + 2, H = lineHeight + 1;
        // Here the whole picture is checked at 4 bytes a pixel, unlike the bitmap path's reserve
        // per column.
        if (W < 1 || H < 1 || int64_t(W) * H * 4 > int64_t(kTextBufferBytes)) return false;
        std::fill(Buffer(), Buffer() + size_t(W) * H, 0u);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
        int pen = 1;
        while (*p) {
            const eGbkClass kind = ClassifyGbk(p[0], p[1]);
            if (kind == eGbkClass::Face) {
                DrawFace(p[1], pen, W, H);
                pen += 12;
                p += 2;
            } else if (kind == eGbkClass::Double) {
                WordPixel(entry, platform::GbkCharToUtf16(p[0], p[1]), pen, W, H);
                p += 2;
            } else if (p[0] < 33 || p[0] >= 0x80) {
                pen += size / 2;
                p += 1;
            } else {
                // Printable ASCII bytes are their own UTF-16 code.
                WordPixel(entry, p[0], pen, W, H);
                p += 1;
            }
        }
        entry.width = W;
        entry.height = H;
        PostEffects(entry, W, H, true);
        return true;
    });
}

// Draws one FreeType glyph at the pen and then advances the pen by half the size for codes below
// 128 and by the full size otherwise. When the interface is missing or the glyph lookup fails,
// nothing is drawn and the pen moves a full size, even for an ASCII code.
void CTextRasterizer::WordPixel(const sTextTex_t& entry, uint16_t code, int& pen, int W, int H) {
    const int size = entry.size;
    const int advance = code < 128 ? size / 2 : size;
    sGlyphBitmap_t* glyph = nullptr;
    const bool ok = Guarded(text::kSource, "CFontD3D::GetWordPixel", text::kLineGetWordPixel, false,
                            [&] { return m_freeType && m_freeType->GetGlyphBitmap(&glyph, code) && glyph; });
    if (!ok) {
        pen += size;
        return;
    }
    int gx = glyph->left;
    // The left bearing is pulled back so the glyph ends inside its advance, then kept from going
    // left of the cell: advance 8, left 2 and width 7 give gx 1, while width 10 gives -2, clamped
    // to 0.
    if (advance < gx + glyph->width) gx = advance - glyph->width;
    if (gx < 0) gx = 0;
    int gy = glyph->topOffset;
    // Likewise the top offset is pulled up so the glyph fits in H rows, but never above row 0.
    if (H < gy + glyph->rows) gy = H - glyph->rows;
    if (gy < 0) gy = 0;
    const uint32_t rgb = entry.colour & 0x00FFFFFF, alpha = Alpha(entry.colour);
    for (int r = 0; r < glyph->rows; ++r) {
        const uint8_t* row = &glyph->pixels[size_t(r) * glyph->pitch];
        for (int c = 0; c < glyph->width; ++c) {
            // One-bit rows hold eight pixels a byte, most significant bit first, each read as 0 or
            // 255; otherwise each byte is the coverage itself.
            const int coverage = glyph->oneBit ? ((row[c >> 3] >> (7 - (c & 7))) & 1) * 255 : row[c];
            // The glyph's alpha scales the text colour's alpha (a bitwise AND
            // of the two would lose 0x80 against 0x7F).
            const uint32_t a = alpha * uint32_t(m_gamma.Lookup(coverage)) / 255;
            // Worked numbers: a text alpha of 0x80 with a gamma value of 128 gives 0x80 * 128 /
            // 255 = 64. Pixels are overwritten, not blended, so where glyphs overlap the last one
            // drawn wins.
            Put(pen + gx + c, r + gy + 1, W, H, a << 24 | rgb);
        }
    }
    pen += advance;
}

// Draws with a system typeface into a coverage mask of one byte per pixel, then maps each mask
// byte to the text or the background colour; this path has no Guarded wrapper and sets no baseline
// offset.
bool CTextRasterizer::RenderSystem(sTextTex_t& entry, const char* text) {
    const int kind = entry.kind, size = entry.size;
    entry.baselineOffset = 0;
    // The font is made again only when the kind or the size differs from the last call, or when
    // the last creation failed.
    if (kind != m_systemKind || size != m_systemSize || !m_systemFont) {
        m_systemFont.reset();
        // Kinds 4..18 index rows 0..14 of kSystemFaces.
        const sSystemFace_t& face = kSystemFaces[kind - kFirstSystemKind];
        m_systemFont = platform::CSystemFont::Create({face.name, size, face.weight, face.italic});
        // Without the named face, any face the system has draws the text.
        if (!m_systemFont) m_systemFont = platform::CSystemFont::Create({"", size, face.weight, face.italic});
        m_systemKind = kind;
        m_systemSize = size;
    }
    if (!m_systemFont) return false;
    const size_t length = std::strlen(text);
    // The measured width is clamped to 0..1024 and then rounded up to even, so 7 becomes 8.
    int w = std::min(m_systemFont->MeasureText(text, length), 1024);
    w = std::max(w, 0);
    w += w & 1;
    // One border column of background colour on each side; the height is the size itself, with no
    // spare row.
    const int W = w + 2, H = size;
    // Checked in pixels: at the widest, 1026 columns, H can reach 319 rows.
    if (int64_t(W) * H > int64_t(kTextBufferPixels)) return false;
    m_coverage.assign(size_t(w) * H, 0);
    // For empty text w is 0, nothing is drawn, and the picture is only the two border columns.
    if (w > 0) m_systemFont->DrawText(text, length, m_coverage.data(), w, H);
    const uint32_t colour = entry.colour, background = entry.background;
    uint32_t* pixels = Buffer();
    for (int j = 0; j < H; ++j) {
        uint32_t* row = pixels + size_t(j) * W;
        // Columns 0 and W-1 form the border, and mask byte (i, j) lands in column i+1; every pixel
        // ends up either the text colour or the background, with no partial alpha.
        row[0] = row[W - 1] = background;
        for (int i = 0; i < w; ++i) row[i + 1] = m_coverage[size_t(j) * w + i] ? colour : background;
    }
    // Only flag 0x04 applies here: underline and bold are ignored, and the outline runs even when
    // its colour equals the text colour.
    if (entry.flags & 0x04) Outline(colour, entry.outline, W, H, true, background);
    entry.width = W;
    entry.height = H;
    return true;
}

// Grows text strokes by one pixel into their four direct neighbours and gives those pixels the
// outline colour. In system mode colours must match exactly and the border frame is kept out of
// the scan; for other pictures a pixel matches by RGB with nonzero alpha, and any fully
// transparent pixel can be a target.
void CTextRasterizer::Outline(uint32_t text, uint32_t outline, int W, int H, bool system, uint32_t background) {
    // Sources are judged on the picture before the pass: an outline pixel
    // that happens to match the text colour must not spread in turn, or the
    // pass floods the picture into a solid block.
    uint32_t* pixels = Buffer();
    uint8_t* marks = Marks();
    std::fill(marks, marks + size_t(W) * H, uint8_t(0));
    // System pictures scan only rows 1..H-2 and columns 1..W-2 for sources, but neighbours on the
    // frame can still be marked.
    const int first = system ? 1 : 0;
    const int lastRow = system ? H - 2 : H - 1, lastColumn = system ? W - 2 : W - 1;
    // An anti-aliased pixel counts as text when only its alpha differs: with text 0xFFFF0000, the
    // pixel 0x40FF0000 is a source.
    auto isSource = [&](uint32_t p) {
        return system ? p == text : Alpha(p) != 0 && (p | 0xFF000000u) == (text | 0xFF000000u);
    };
    auto isTarget = [&](uint32_t p) { return system ? p == background : Alpha(p) == 0; };
    for (int y = first; y <= lastRow; ++y) {
        for (int x = first; x <= lastColumn; ++x) {
            if (!isSource(pixels[size_t(y) * W + x])) continue;
            const int nx[4] = {x, x - 1, x + 1, x}, ny[4] = {y - 1, y, y, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) continue;
                const size_t i = size_t(ny[k]) * W + nx[k];
                if (isTarget(pixels[i])) marks[i] = 1;
            }
        }
    }
    for (size_t i = 0; i < size_t(W) * H; ++i)
        if (marks[i]) pixels[i] = outline;
}

// Applies the entry's flags in a fixed order: underline, bold, outline, then background. Outline
// after bold surrounds the widened strokes, and background last fills only what is still
// transparent or nearly so after the other effects.
void CTextRasterizer::PostEffects(const sTextTex_t& entry, int W, int H, bool trueType) {
    uint32_t* pixels = Buffer();
    const uint32_t colour = entry.colour;
    // Underline: the whole bottom row in the text colour, over whatever is already there.
    if (entry.flags & 0x01)
        for (int x = 0; x < W; ++x) pixels[size_t(H - 1) * W + x] = colour;
    if (entry.flags & 0x02) {
        // Right to left in place: each pixel is judged against its left
        // neighbour before that neighbour changes, so no row copy (and no
        // limit on the picture width) is needed.
        for (int y = 0; y < H; ++y) {
            uint32_t* row = pixels + size_t(y) * W;
            // Bold: each transparent pixel to the right of an inked one takes that pixel's colour,
            // widening strokes by one pixel; column 0 never changes.
            for (int x = W - 1; x >= 1; --x)
                if (Alpha(row[x]) == 0 && Alpha(row[x - 1]) != 0) row[x] = row[x - 1];
        }
    }
    if ((entry.flags & 0x04) && entry.outline != colour) Outline(colour, entry.outline, W, H, false, 0);
    if (entry.background != 0) {
        for (size_t i = 0; i < size_t(W) * H; ++i) {
            const uint32_t a = Alpha(pixels[i]);
            // TrueType pictures treat alpha below 0x70 as background, so faint anti-aliased edges
            // such as alpha 0x6F are replaced outright; bitmap pictures replace only alpha 0. A
            // background of 0 leaves the picture transparent.
            if (trueType ? a < 0x70 : a == 0) pixels[i] = entry.background;
        }
    }
}
