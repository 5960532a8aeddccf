// CSystemFont: the system-typeface text output of the text rasterisers. A
// font is made from a typeface name, a character height, a weight and a
// slant (as a logical font is); it measures a GBK string and draws it with the
// top of its cell at row 0, as text output aligned left and top does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct sSystemFontSpec_t {
    std::string gbkFaceName;
    int height = 16;    // character height in pixels (the em size)
    int weight = 400;   // 700 and above is drawn bold
    bool italic = false;
};

class CSystemFont {
public:
    // Null when no face is found or FreeType cannot open it, or the height is
    // outside 1..1024.
    static std::unique_ptr<CSystemFont> Create(const sSystemFontSpec_t& spec);
    ~CSystemFont();
    CSystemFont(const CSystemFont&) = delete;
    CSystemFont& operator=(const CSystemFont&) = delete;

    // Width of the first 'length' bytes of a GBK string: the sum of the
    // characters' whole-pixel advances.
    int MeasureText(const char* gbk, size_t length);
    // Draws the string at (0, 0) into 'coverage' (width x height bytes, top
    // row first); ink is any non-zero value. Nothing outside the area is
    // written.
    void DrawText(const char* gbk, size_t length, uint8_t* coverage, int width, int height);

    const std::string& FilePath() const { return m_path; }

private:
    struct sImpl_t;
    explicit CSystemFont(std::unique_ptr<sImpl_t> impl, std::string path);
    std::unique_ptr<sImpl_t> m_impl;
    std::string m_path;
};

}  // namespace platform
