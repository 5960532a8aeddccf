// CFontFiles: the seven bitmap font files of a client's font folder, read
// once and kept byte for byte. None has a header: glyphs start at byte 0 and
// follow one another in index order.
//
//   asc.fnt     864 bytes      96 glyphs of 6 x 12 bits, one MSB-first bit stream
//   gbk12.fnt   577,584        24,066 glyphs of 12 rows x 2 bytes
//   ASC14.fnt   18,620         95 glyphs of 7 x 14 16-bit little-endian cells
//   gbk14.fnt   673,848        24,066 glyphs of 14 rows x 2 bytes
//   asc16.fnt   24,320         95 glyphs of 8 x 16 16-bit cells
//   gbk16.fnt   770,112        24,066 glyphs of 16 rows x 2 bytes
//   face.fnt    2 + 288 n      16-bit count n (at most 100), then n pictures of
//                              12 x 12 A4R4G4B4 16-bit little-endian pixels
//
// A missing or short glyph file leaves its missing glyphs blank; a longer one
// is read only up to its size. A face file whose count is 0 or above 100
// gives no faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kGbkGlyphCount = 24066;
constexpr int kAsc12FileSize = 864;
constexpr int kAsc14FileSize = 18620;
constexpr int kAsc16FileSize = 24320;
constexpr int kGbk12FileSize = 577584;
constexpr int kGbk14FileSize = 673848;
constexpr int kGbk16FileSize = 770112;
constexpr int kMaxFaceCount = 100;
constexpr int kFacePixels = 144;  // 12 x 12
constexpr int kFaceSide = 12;

// The seven files in reading order, the way the client folder is joined in.
struct sFontFileSpec_t {
    const char* pathTemplate;  // "%s" is the client folder
    const char* name;          // file name alone
    int size;                  // exact glyph file size; 0 for face.fnt
};
extern const sFontFileSpec_t kFontFileSpecs[7];

class CFontFiles {
public:
    CFontFiles();

    // Reads every file below 'clientFolder' (engine path, "\" separators
    // allowed). Never fails: what cannot be read stays blank.
    void Load(const std::string& clientFolder);
    // Reads the seven files from a font folder given directly (tools).
    void LoadFontFolder(const std::string& fontFolder);

    // Ink tests (glyph index, row, column); out-of-range arguments are blank.
    bool AsciiInk(int size, int glyph, int row, int column) const;
    bool GbkInk(int size, int glyph, int row, int column) const;

    int FaceCount() const { return static_cast<int>(m_faces.size() / kFacePixels); }
    // Picture 'face' clamped to the last one; null when there are no faces.
    const uint16_t* FacePicture(int face) const;

    // 32-bit colour of a face pixel; 0 (transparent) when its alpha nibble is 0.
    static uint32_t FaceColour(uint16_t pixel);

    // The raw area of a glyph file (asc12/14/16 or gbk12/14/16), for tools.
    const std::vector<uint8_t>& Area(int fileOrder) const { return m_areas[fileOrder]; }

private:
    // Reads file i (reading order) from the path pathOf(i).
    template <typename PathOf>
    void LoadFiles(PathOf pathOf);
    std::vector<uint8_t> m_areas[6];  // file orders 1..6 as 0..5
    std::vector<uint16_t> m_faces;
};
