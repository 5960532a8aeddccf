// Small bitmap font folders written by the tests: every glyph file blank
// except the glyphs a test sets from rows of text ('#' is ink).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/TempDir.h"

class FontFolder {
public:
    FontFolder();

    // ASCII glyph of a byte at size 12, 14 or 16.
    void SetAscii(int size, uint8_t code, const std::vector<std::string>& rows);
    // GBK glyph of a pair at size 12, 14 or 16.
    void SetGbk(int size, uint8_t lead, uint8_t trail, const std::vector<std::string>& rows);
    // The face file as raw 16-bit pixels (count from the vector size / 144),
    // or an explicit count field.
    void SetFaces(const std::vector<uint16_t>& pixels);
    void SetFaceCountField(int count) { m_faceCount = count; }

    // Writes the seven files below dir/font (a client folder at dir). A file
    // named in 'skip' is left out; 'cut' bytes are cut off every glyph file.
    void Write(const TempDir& dir, const std::vector<std::string>& skip = {}, size_t cut = 0) const;

private:
    std::vector<uint8_t> m_files[6];
    std::vector<uint16_t> m_faces;
    int m_faceCount = -1;
};
