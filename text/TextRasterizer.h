// CTextRasterizer: turns a text cache entry and its string into a 32-bit
// ARGB picture in the shared pixel buffer. Kind 0 at sizes 12, 14 and 16
// draws with the bitmap font files; kinds 0..2 otherwise with the current
// TrueType face; kinds 4..18 with a system typeface. Bitmap and TrueType
// pictures then get underline, bold, outline and background; system-typeface
// pictures only the outline. Used from the rendering thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/GlyphGamma.h"
#include "text/TextCache.h"

class CFontFiles;
class CFreeTypeInterface;
namespace platform {
class CSystemFont;
}

// The shared pixel buffer: 1,310,736 bytes.
constexpr size_t kTextBufferPixels = 327684;
constexpr size_t kTextBufferBytes = kTextBufferPixels * 4;
constexpr int kFirstSystemKind = 4;
constexpr int kLastSystemKind = 18;

class CTextRasterizer {
public:
    CTextRasterizer(const CFontFiles& files, CFreeTypeInterface* freeType);
    ~CTextRasterizer();
    CTextRasterizer(const CTextRasterizer&) = delete;
    CTextRasterizer& operator=(const CTextRasterizer&) = delete;

    // Builds the picture of 'entry' (kind, colours, size, flags) for 'text':
    // sets last used to 'frame', width, height and baseline offset. False
    // for an unknown kind, a size below 1, a picture too large for the
    // buffer or a reported failure; nothing is to be cached then.
    bool Render(sTextTex_t& entry, const char* text, uint32_t frame);
    // The picture of the last successful Render: width x height pixels.
    const uint32_t* Pixels() const;

    sGlyphGamma_t& Gamma() { return m_gamma; }

private:
    bool RenderBitmap(sTextTex_t& entry, const char* text);
    bool RenderTrueType(sTextTex_t& entry, const char* text);
    void WordPixel(const sTextTex_t& entry, uint16_t code, int& pen, int W, int H);
    bool RenderSystem(sTextTex_t& entry, const char* text);
    void DrawFace(uint8_t trail, int pen, int W, int H);
    void PostEffects(const sTextTex_t& entry, int W, int H, bool trueType);
    void Outline(uint32_t text, uint32_t outline, int W, int H, bool system, uint32_t background);

    const CFontFiles& m_files;
    CFreeTypeInterface* m_freeType;
    sGlyphGamma_t m_gamma;
    // System typeface state: the font made for (kind, size).
    std::unique_ptr<platform::CSystemFont> m_systemFont;
    int m_systemKind = 0;
    int m_systemSize = 16;
    std::vector<uint8_t> m_coverage;
};
