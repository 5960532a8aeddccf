/*
 * Builds a small test font folder in memory: the constructor sizes six zero-filled glyph files
 * from kFontFileSpecs, the Set methods OR ink into individual glyph cells, and Write dumps them,
 * plus a face file, into a temporary directory. Glyphs are drawn from rows of text where '#' marks
 * ink and any other character is left blank. Write should come after every Set call, since it only
 * copies the current buffers.
 */
#include "FontFolder.h"

#include <algorithm>

#include "core/ByteOrder.h"
#include "text/FontFiles.h"
#include "text/GbkText.h"

namespace {

// Sizes other than 12 and 14 fall through to the 16-pixel files, so a size of 13 writes into file
// 4 (ASCII) or 5 (GBK).
int AsciiFile(int size) { return size == 12 ? 0 : size == 14 ? 2 : 4; }
int GbkFile(int size) { return size == 12 ? 1 : size == 14 ? 3 : 5; }

}  // namespace

FontFolder::FontFolder() {
    for (int i = 0; i < 6; ++i) m_files[i].assign(kFontFileSpecs[i].size, 0);
}

void FontFolder::SetAscii(int size, uint8_t code, const std::vector<std::string>& rows) {
    std::vector<uint8_t>& file = m_files[AsciiFile(size)];
    const int g = AsciiGlyphIndex(code);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] != '#') continue;
            if (size == 12) {
                // Size-12 ASCII glyphs take one bit per pixel, most significant bit first, at 72
                // bits per glyph. For example, glyph 1, row 0, column 2 is bit 74, which is byte 9
                // with mask 0x20.
                const size_t bit = size_t(72) * g + 6 * r + c;
                file[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
            } else {
                const size_t half = size / 2;
                // Larger ASCII glyphs store one 16-bit value per pixel, with size/2 columns and
                // size rows. At size 14, glyph 1, row 1, column 0 is pixel 98+7=105, which is byte
                // 210.
                WriteU16(&file[2 * (half * size * g + half * r + c)], 0x1234);
            }
        }
    }
}

void FontFolder::SetGbk(int size, uint8_t lead, uint8_t trail, const std::vector<std::string>& rows) {
    std::vector<uint8_t>& file = m_files[GbkFile(size)];
    const size_t g = size_t(GbkGlyphIndex(lead, trail));
    // GBK glyphs take two bytes per row and size rows per glyph. Columns 0–7 fill the first byte
    // and 8–15 the second, highest bit first. At size 12, glyph 3, row 2, column 9 is byte
    // 72+4+1=77 with bit 0x40.
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#') file[2 * size * g + 2 * r + (c < 8 ? 0 : 1)] |= uint8_t(1 << (c < 8 ? 7 - c : 15 - c));
}

void FontFolder::SetFaces(const std::vector<uint16_t>& pixels) { m_faces = pixels; }

void FontFolder::Write(const TempDir& dir, const std::vector<std::string>& skip, size_t cut) const {
    // Names are matched exactly, so "face.fnt" in skip drops the face file as well as the glyph
    // files.
    auto skipped = [&](const std::string& name) { return std::find(skip.begin(), skip.end(), name) != skip.end(); };
    for (int i = 0; i < 6; ++i) {
        if (skipped(kFontFileSpecs[i].name)) continue;
        // The cut is clamped to the file size, so an oversized cut writes an empty file instead of
        // underflowing.
        const size_t size = m_files[i].size() - std::min(cut, m_files[i].size());
        dir.Write(std::string("font/") + kFontFileSpecs[i].name,
                  std::string(reinterpret_cast<const char*>(m_files[i].data()), size));
    }
    if (skipped("face.fnt")) return;
    std::string face(2, '\0');
    // The default of -1 derives the count from the pixels, for example 144 pixels giving 1. A
    // count set through SetFaceCountField is written as given, even if it disagrees with the
    // pixels.
    const int count = m_faceCount >= 0 ? m_faceCount : int(m_faces.size() / kFacePixels);
    // The count and each pixel are written low byte first, and only the low 16 bits of the count
    // are kept.
    face[0] = char(count & 0xFF);
    face[1] = char(count >> 8);
    for (uint16_t p : m_faces) {
        face.push_back(char(p & 0xFF));
        face.push_back(char(p >> 8));
    }
    dir.Write("font/face.fnt", face);
}
