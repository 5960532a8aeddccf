// Writes the engine's seven bitmap font files from a TrueType or OpenType
// face: ASCII glyphs at 12, 14 and 16 pixels, every GBK cell the face covers
// at the same sizes, and face pictures from 12 x 12 PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sFontBuildReport_t {
    int gbkCells = 0;  // GBK cells the face covers (each size has them all)
    int faces = 0;     // pictures in face.fnt
};

// Builds every file into 'fontDir' (created if needed). 'facesDir' empty
// writes a face file without pictures. False with a reason on failure.
bool BuildFontFiles(const std::string& facePath, int faceIndex, const std::string& fontDir,
                    const std::string& facesDir, sFontBuildReport_t* report, std::string* error);

// face.fnt bytes from RGBA pictures of 12 x 12 (alpha from 128 up is opaque).
bool EncodeFaceFile(const std::vector<std::vector<uint8_t>>& rgbaPictures, std::vector<uint8_t>* out,
                    std::string* error);
