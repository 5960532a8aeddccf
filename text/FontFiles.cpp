/*
 * Reads the six glyph files into fixed-size byte areas and the face file into 16-bit pixels, then
 * answers per-pixel ink tests and face colour queries from them. Load and LoadFontFolder differ
 * only in how each path is formed; both go through LoadFiles, which rereads all seven files and
 * blanks whatever it cannot read. The areas are sized in the constructor, so the ink tests can
 * index a full area even before any load.
 */
#include "text/FontFiles.h"

#include <cstdio>
#include <memory>

#include "core/ByteOrder.h"
#include "platform/win/File.h"

const sFontFileSpec_t kFontFileSpecs[7] = {
    {"%s/font/asc.fnt", "asc.fnt", kAsc12FileSize},     {"%s\\font\\gbk12.fnt", "gbk12.fnt", kGbk12FileSize},
    {"%s\\font\\ASC14.fnt", "ASC14.fnt", kAsc14FileSize}, {"%s\\font\\gbk14.fnt", "gbk14.fnt", kGbk14FileSize},
    {"%s\\font\\asc16.fnt", "asc16.fnt", kAsc16FileSize}, {"%s\\font\\gbk16.fnt", "gbk16.fnt", kGbk16FileSize},
    {"%s/font/face.fnt", "face.fnt", 0},
};

namespace {

std::string FontPath(const char* pathTemplate, const std::string& clientFolder) {
    std::string path = pathTemplate;
    // Every template holds one %s, which is replaced by the whole folder string.
    path.replace(path.find("%s"), 2, clientFolder);
    return path;
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Area index of a size's ASCII (false) or GBK (true) file, or -1.
int AreaOf(int size, bool gbk) {
    switch (size) {
        case 12: return gbk ? 1 : 0;
        case 14: return gbk ? 3 : 2;
        case 16: return gbk ? 5 : 4;
        default: return -1;
    }
}

}  // namespace

CFontFiles::CFontFiles() {
    for (int i = 0; i < 6; ++i) m_areas[i].assign(kFontFileSpecs[i].size, 0);
}

void CFontFiles::Load(const std::string& clientFolder) {
    LoadFiles([&](int i) { return FontPath(kFontFileSpecs[i].pathTemplate, clientFolder); });
}

void CFontFiles::LoadFontFolder(const std::string& fontFolder) {
    LoadFiles([&](int i) { return fontFolder + "/" + kFontFileSpecs[i].name; });
}

template <typename PathOf>
void CFontFiles::LoadFiles(PathOf pathOf) {
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t>& area = m_areas[i];
        area.assign(kFontFileSpecs[i].size, 0);
        std::unique_ptr<FILE, FileCloser> file(platform::OpenFile(pathOf(i).c_str(), "rb"));
        if (!file) continue;
        // One read of the expected size: a short file leaves the rest zero.
        (void)fread(area.data(), 1, area.size(), file.get());
    }
    m_faces.clear();
    std::unique_ptr<FILE, FileCloser> file(platform::OpenFile(pathOf(6).c_str(), "rb"));
    if (!file) return;
    uint8_t countBytes[2];
    if (fread(countBytes, 1, 2, file.get()) != 2) return;
    const int count = ReadU16(countBytes);
    // A count of 0 gives no pictures at all, so a face code can never pick
    // picture count - 1 = -1.
    if (count == 0 || count > kMaxFaceCount) return;
    // A face file shorter than its count says leaves the missing pixels zero, and FaceColour turns
    // those into transparency.
    std::vector<uint8_t> bytes(size_t(count) * kFacePixels * 2, 0);
    (void)fread(bytes.data(), 1, bytes.size(), file.get());
    m_faces.resize(size_t(count) * kFacePixels);
    for (size_t i = 0; i < m_faces.size(); ++i) m_faces[i] = ReadU16(&bytes[2 * i]);
}

bool CFontFiles::AsciiInk(int size, int glyph, int row, int column) const {
    const int area = AreaOf(size, false);
    if (area < 0 || glyph < 0 || row < 0 || column < 0) return false;
    const std::vector<uint8_t>& bytes = m_areas[area];
    if (size == 12) {
        if (glyph >= 96 || row >= 12 || column >= 6) return false;
        // There are 96 glyphs of 72 bits each, so glyph 1, row 0, column 0 is bit 72, the top bit
        // of byte 9.
        const size_t bit = size_t(72) * glyph + 6 * row + column;
        return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1;
    }
    const int half = size / 2;
    if (glyph >= 95 || row >= size || column >= half) return false;
    // Each glyph is half x size 16-bit cells. At size 14 a glyph spans 98 cells, so glyph 1, row
    // 2, column 3 is cell 98 + 14 + 3 = 115, at byte 230.
    const size_t cell = size_t(half * size) * glyph + size_t(half) * row + column;
    return ReadU16(&bytes[2 * cell]) != 0;
}

bool CFontFiles::GbkInk(int size, int glyph, int row, int column) const {
    const int area = AreaOf(size, true);
    if (area < 0 || glyph < 0 || glyph >= kGbkGlyphCount || row < 0 || row >= size || column < 0 || column >= size)
        return false;
    // Each row is two bytes, MSB first: columns 0 to 7 are in the first byte and 8 onward in the
    // second, so column 9 is bit 6 of the second byte.
    const uint8_t byte = m_areas[area][size_t(2 * size) * glyph + 2 * row + (column < 8 ? 0 : 1)];
    return (byte >> (column < 8 ? 7 - column : 15 - column)) & 1;
}

const uint16_t* CFontFiles::FacePicture(int face) const {
    const int count = FaceCount();
    if (count == 0) return nullptr;
    if (face < 0) face = 0;
    if (face > count - 1) face = count - 1;
    return &m_faces[size_t(face) * kFacePixels];
}

uint32_t CFontFiles::FaceColour(uint16_t pixel) {
    // Any nonzero alpha nibble gives full opacity, and each colour nibble becomes the high nibble
    // of its channel, so 0xF123 gives 0xFF102030.
    if ((pixel >> 12) == 0) return 0;
    const uint32_t r = (pixel >> 8) & 0xF, g = (pixel >> 4) & 0xF, b = pixel & 0xF;
    return 0xFF000000u | r << 20 | g << 12 | b << 4;
}
