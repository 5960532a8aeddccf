/*
 * Renders a scalable font face with FreeType into the fixed-size bitmap font files and packs
 * optional 12 x 12 PNG pictures into face.fnt. CFaceRenderer draws one character at a time into an
 * sCell_t of on/off ink, and the Build functions copy those cells into each file's own bit layout.
 * BuildFontFiles opens the face, reads and encodes the pictures, then writes seven files in a
 * fixed order, stopping at the first one that fails; files already written stay on disk.
 */
#include "tools/fonttool/FontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/ByteOrder.h"
#include "platform/gdi/FaceFile.h"
#include "platform/gdi/GbkCodeTable.h"
#include "text/FontFiles.h"
#include "tools/textool/TexWriter.h"

namespace {

namespace fs = std::filesystem;

// One glyph cell as ink bits, 'rows' x 'columns'.
struct sCell_t {
    int rows = 0;
    int columns = 0;
    std::vector<uint8_t> ink;
    // Row-major; r must be below rows and c below columns, with no bounds check.
    bool At(int r, int c) const { return ink[size_t(r) * columns + c] != 0; }
};

class CFaceRenderer {
public:
    // Frees the face before the library that created it.
    ~CFaceRenderer() {
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    bool Open(const std::string& path, int index, std::string* error) {
        if (FT_Init_FreeType(&m_library)) return *error = "FreeType cannot start", false;
        if (!platform::OpenFaceFile(m_library, path.c_str(), index, &m_face))
            return *error = "not a font face FreeType can read (or no face " + std::to_string(index) + ")", false;
        if (!FT_IS_SCALABLE(m_face)) return *error = "the face has no outlines", false;
        return true;
    }
    // Code 0 is never covered, and a code the face maps to glyph 0 (the missing glyph) counts as
    // absent.
    bool Covers(uint32_t code) const { return code && FT_Get_Char_Index(m_face, code) != 0; }

    // The character in a cell of 'rows' drawable rows, baseline placed so the
    // face's ascent and descent share the rows.
    sCell_t Render(uint32_t code, int rows, int columns) {
        sCell_t cell;
        cell.rows = rows;
        cell.columns = columns;
        cell.ink.assign(size_t(rows) * columns, 0);
        // When FreeType cannot size or load the character, the cell comes back blank rather than
        // failing.
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(rows))) return cell;
        if (FT_Load_Char(m_face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return cell;
        const FT_Bitmap& b = m_face->glyph->bitmap;
        const double ascent = m_face->ascender, descent = -double(m_face->descender);
        // Splits the rows in proportion to ascent and descent: with 12 rows, ascent 800 and
        // descent 200, the baseline is round(9.6) = 10.
        const int baseline = int(std::lround(rows * ascent / std::max(1.0, ascent + descent)));
        int left = m_face->glyph->bitmap_left;
        // Moves a glyph that would run past the right edge back inside the cell; a glyph wider
        // than the cell starts at column 0 and is cut off by the break below.
        if (left + int(b.width) > columns) left = columns - int(b.width);
        left = std::max(left, 0);
        const int top = baseline - m_face->glyph->bitmap_top;
        for (unsigned r = 0; r < b.rows; ++r) {
            const int y = top + int(r);
            if (y < 0 || y >= rows) continue;
            const unsigned char* row = b.buffer + ptrdiff_t(r) * b.pitch;
            for (unsigned c = 0; c < b.width; ++c) {
                const int x = left + int(c);
                if (x >= columns) break;
                // Monochrome bitmaps hold eight pixels per byte, most significant bit first; any
                // other pixel mode is read as one byte per pixel, with ink at 128 and above.
                const bool on = b.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] >> (7 - (c & 7))) & 1 : row[c] >= 128;
                if (on) cell.ink[size_t(y) * columns + x] = 1;
            }
        }
        return cell;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

std::vector<uint8_t> BuildAsc12(CFaceRenderer& face) {
    std::vector<uint8_t> bytes(kAsc12FileSize, 0);
    // The 95 printable ASCII codes, 32 through 126.
    for (int g = 0; g < 95; ++g) {
        const sCell_t cell = face.Render(uint32_t(32 + g), 12, 6);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 6; ++c)
                if (cell.At(r, c)) {
                    // A single bit stream with 72 bits per glyph and no row padding: glyph 1, row
                    // 0, column 0 is bit 72, which is byte 9, mask 0x80.
                    const size_t bit = size_t(72) * g + 6 * r + c;
                    bytes[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
                }
    }
    return bytes;
}

// ASCII at 14 or 16: size - 1 drawn rows of size / 2 cells.
std::vector<uint8_t> BuildAscCells(CFaceRenderer& face, int size, int fileSize) {
    std::vector<uint8_t> bytes(fileSize, 0);
    const int half = size / 2;
    for (int g = 0; g < 95; ++g) {
        // Only size - 1 rows are drawn, so each glyph's last row stays empty.
        const sCell_t cell = face.Render(uint32_t(32 + g), size - 1, half);
        for (int r = 0; r < size - 1; ++r)
            for (int c = 0; c < half; ++c)
                if (cell.At(r, c)) WriteU16(&bytes[2 * (size_t(half * size) * g + size_t(half) * r + c)], 1);
    }
    return bytes;
}

std::vector<uint8_t> BuildGbk(CFaceRenderer& face, int size, int fileSize, int* covered) {
    std::vector<uint8_t> bytes(fileSize, 0);
    *covered = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const uint16_t code = platform::GbkCharToUtf16(uint8_t(lead), uint8_t(trail));
            if (!face.Covers(code)) continue;
            ++*covered;
            // Slots run over 126 lead bytes by 191 trail bytes, so an uncovered code leaves its
            // slot blank and every glyph stays at a fixed position.
            const size_t glyph = size_t(lead - 0x81) * 191 + (trail - 0x40);
            const sCell_t cell = face.Render(code, size - 1, size);
            for (int r = 0; r < size - 1; ++r)
                for (int c = 0; c < size; ++c)
                    if (cell.At(r, c)) bytes[2 * size * glyph + 2 * r + (c < 8 ? 0 : 1)] |= uint8_t(1 << (c < 8 ? 7 - c : 15 - c));
        }
    }
    return bytes;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Checks the stream state after the write, so a failed open or a short write both report the
    // path.
    if (!out) return *error = path.string() + ": cannot write", false;
    return true;
}

bool ReadFacePictures(const std::string& dir, std::vector<std::vector<uint8_t>>* pictures, std::string* error) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        // Matches .png in any letter case.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".png") files.push_back(e.path());
    }
    if (ec) return *error = dir + ": cannot list the folder", false;
    // Sorting by path makes the picture order, and with it each picture's index in face.fnt, the
    // same on every run.
    std::sort(files.begin(), files.end());
    if (files.size() > size_t(kMaxFaceCount))
        return *error = dir + ": " + std::to_string(files.size()) + " pictures, at most 100 fit in face.fnt", false;
    for (const fs::path& file : files) {
        sPicture_t picture;
        std::string why;
        if (!ReadPngFile(file.string(), &picture, &why)) return *error = file.string() + ": " + why, false;
        if (picture.width != kFaceSide || picture.height != kFaceSide)
            return *error = file.string() + ": a face picture must be 12 x 12 pixels", false;
        pictures->push_back(picture.rgba);
    }
    return true;
}

}  // namespace

bool EncodeFaceFile(const std::vector<std::vector<uint8_t>>& pictures, std::vector<uint8_t>* out, std::string* error) {
    if (pictures.size() > size_t(kMaxFaceCount)) return *error = "at most 100 face pictures", false;
    // Layout: a 16-bit picture count, then kFacePixels 16-bit values per picture; an empty list
    // gives a file holding only the count 0.
    out->assign(2 + pictures.size() * kFacePixels * 2, 0);
    WriteU16(out->data(), uint16_t(pictures.size()));
    for (size_t f = 0; f < pictures.size(); ++f) {
        if (pictures[f].size() != size_t(kFacePixels) * 4) return *error = "a face picture must be 12 x 12", false;
        for (int i = 0; i < kFacePixels; ++i) {
            const uint8_t* p = &pictures[f][size_t(i) * 4];
            const uint16_t alpha = p[3] >= 128 ? 0xF : 0;
            // Alpha is either fully on or off: at alpha 128 or more the pixel becomes 4:4:4:4 with
            // the top nibble F, so (255, 128, 0, 200) gives 0xFF80; below 128 the whole value is
            // 0.
            const uint16_t value = alpha ? uint16_t(alpha << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)) : 0;
            WriteU16(&(*out)[2 + (f * kFacePixels + i) * 2], value);
        }
    }
    return true;
}

bool BuildFontFiles(const std::string& facePath, int faceIndex, const std::string& fontDir,
                    const std::string& facesDir, sFontBuildReport_t* report, std::string* error) {
    CFaceRenderer face;
    if (!face.Open(facePath, faceIndex, error)) return *error = facePath + ": " + *error, false;
    std::vector<std::vector<uint8_t>> pictures;
    // With no pictures folder, face.fnt is still written with no pictures in it.
    if (!facesDir.empty() && !ReadFacePictures(facesDir, &pictures, error)) return false;
    std::error_code ec;
    fs::create_directories(fontDir, ec);
    if (ec) return *error = fontDir + ": cannot create the folder", false;
    const fs::path dir(fontDir);
    int covered = 0;
    std::vector<uint8_t> faceBytes;
    if (!EncodeFaceFile(pictures, &faceBytes, error)) return false;
    const bool ok = WriteBytes(dir / "asc.fnt", BuildAsc12(face), error) &&
                    WriteBytes(dir / "gbk12.fnt", BuildGbk(face, 12, kGbk12FileSize, &covered), error) &&
                    WriteBytes(dir / "ASC14.fnt", BuildAscCells(face, 14, kAsc14FileSize), error) &&
                    WriteBytes(dir / "gbk14.fnt", BuildGbk(face, 14, kGbk14FileSize, &covered), error) &&
                    WriteBytes(dir / "asc16.fnt", BuildAscCells(face, 16, kAsc16FileSize), error) &&
                    WriteBytes(dir / "gbk16.fnt", BuildGbk(face, 16, kGbk16FileSize, &covered), error) &&
                    WriteBytes(dir / "face.fnt", faceBytes, error);
    if (!ok) return false;
    // The report is filled in only after all seven files are written.
    report->gbkCells = covered;
    report->faces = int(pictures.size());
    return true;
}
