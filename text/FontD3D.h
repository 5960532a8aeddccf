// CFontD3D: the font object. It keeps the bitmap font files, the TrueType
// faces of the module's rasteriser and the text cache, rasterises each
// distinct (string, look) once into a text texture and draws cached textures
// through the graphics object's drawing slots.
//
// Uses: the graphics object (frame state and counter, drawing slots), handed
// in by the root; without it nothing is drawn and the frame counter reads 0.
// The host's client folder names the font files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FontInterface.h"
#include "text/BlockPool.h"
#include "text/FontFiles.h"
#include "text/TextCache.h"
#include "text/TextRasterizer.h"

class CFreeTypeInterface;
class CGraphicInterface;

class CFontD3D : public CFontInterface {
public:
    // Reads the font files below the host's client folder and loads the
    // three TrueType faces into the module's rasteriser.
    explicit CFontD3D(CGraphicInterface* graphic);
    ~CFontD3D() override;
    CFontD3D(const CFontD3D&) = delete;
    CFontD3D& operator=(const CFontD3D&) = delete;

    int SetGlyphGamma(float gamma, float contrast, float exponent, int transfer) override;
    void ClearTextCache() override;
    int GetTextWidth(const char* text, const char* end, int size) override;
    void DrawText(int x, int y, const char* text, uint32_t colour, int kind, int size, uint32_t flags,
                  uint32_t background, uint32_t outline) override;
    void DrawTextClipped(int x, int y, int clipLeft, int clipRight, const char* text, uint32_t colour, int kind,
                         int size, uint32_t flags, uint32_t background, uint32_t outline) override;
    void DrawTextTransformed(int x, int y, const char* text, uint32_t colour, int kind, int size, uint32_t flags,
                             float scaleX, float scaleY, float shear, uint32_t background, uint32_t outline) override;
    void DrawTextSlice(int x, int y, const char* text, uint32_t colour, int slice, int kind, int size,
                       uint32_t flags, uint32_t background, uint32_t outline) override;
    int DrawTextBox(int x, int y, const char* text, uint32_t colour, int boxWidth, int boxHeight, int scroll, int gap,
                    int lineSpacing, int kind, int size, uint32_t flags, uint32_t background,
                    uint32_t outline) override;

    // Makes a kind current; false (and the current kind kept or reset to 0)
    // for an invalid kind or a TrueType face that does not exist.
    bool SelectFontKind(int kind);
    int CurrentKind() const { return m_kind; }
    // Rasterises an entry into its texture; false leaves nothing to cache.
    bool RenderTextTexture(sTextTex_t& entry, const char* text);

    CTextCache& Cache() { return m_cache; }
    CTextRasterizer& Rasterizer() { return m_rasterizer; }
    const CFontFiles& Files() const { return m_files; }
    CTextBlockPools& Pools() { return m_pools; }
    // The lines DrawTextBox breaks a text into for a box width and size.
    static std::vector<std::string> BreakLines(const char* text, int boxWidth, int size);

private:
    // The graphics object when it can draw now, else null.
    CGraphicInterface* Graphics();
    uint32_t Frame();
    // Steps 3 to 6 of every draw request: the cached or newly rendered entry
    // with a texture, or null.
    sTextTex_t* Request(const char* text, uint32_t colour, int kind, int& size, uint32_t flags, uint32_t background,
                        uint32_t outline, bool capOnlyBelowKind3);
    void LoadTrueTypeFaces(const std::string& clientFolder);

    CGraphicInterface* m_graphic;
    CTextBlockPools m_pools;
    CTextCache m_cache;
    int m_kind = 0;
    CFreeTypeInterface* m_freeType;
    CFontFiles m_files;
    CTextRasterizer m_rasterizer;
};
