// The font object: GBK text drawn from the engine's bitmap fonts, TrueType
// faces or system typefaces. A string is rasterised once into a text
// texture and kept in a cache keyed by its checksum and look; later draws of
// the same string with the same look only draw the cached texture.
//
// Font kinds: 0 bitmap fonts at sizes 12, 14 and 16, else TrueType face 0;
// 1 and 2 TrueType faces 1 and 2; 4..18 system typefaces. Flags: 0x01
// underline, 0x02 bold, 0x04 outline, 0x08 centre on x, 0x10 shadow.
// Colours are 32-bit ARGB; (x, y) is the top-left corner of the text. The
// virtual slots below are in their fixed order (slot 0 to 8).
#pragma once

#include <cstdint>

class CFontInterface {
public:
    // Slot 0.
    virtual ~CFontInterface() {}
    // Slot 1: rebuilds the TrueType coverage tables; returns the rebuilt
    // transfer value at full coverage.
    virtual int SetGlyphGamma(float gamma, float contrast, float exponent, int transfer) = 0;
    // Slot 2: drops every cached text texture.
    virtual void ClearTextCache() = 0;
    // Slot 3: width in pixels up to the terminating zero or 'end' (may be null).
    virtual int GetTextWidth(const char* text, const char* end, int size) = 0;
    // Slot 4: size 1..128, even.
    virtual void DrawText(int x, int y, const char* text, uint32_t colour, int kind, int size, uint32_t flags,
                          uint32_t background, uint32_t outline) = 0;
    // Slot 5: only the screen columns clipLeft..clipRight - 1 are drawn; size 1..64, even.
    virtual void DrawTextClipped(int x, int y, int clipLeft, int clipRight, const char* text, uint32_t colour,
                                 int kind, int size, uint32_t flags, uint32_t background, uint32_t outline) = 0;
    // Slot 6: scaled and sheared; size 1..64, even.
    virtual void DrawTextTransformed(int x, int y, const char* text, uint32_t colour, int kind, int size,
                                     uint32_t flags, float scaleX, float scaleY, float shear, uint32_t background,
                                     uint32_t outline) = 0;
    // Slot 7: the rows of one line that a scrolling box shows; 'slice' > 0
    // cuts that many rows off the top, < 0 off the bottom.
    virtual void DrawTextSlice(int x, int y, const char* text, uint32_t colour, int slice, int kind, int size,
                               uint32_t flags, uint32_t background, uint32_t outline) = 0;
    // Slot 8: word-wrapped text in a box, scrolled upwards by 'scroll' pixels
    // with 'gap' empty pixels before the text repeats; returns the scroll
    // value in use (0 when the text fits).
    virtual int DrawTextBox(int x, int y, const char* text, uint32_t colour, int boxWidth, int boxHeight, int scroll,
                            int gap, int lineSpacing, int kind, int size, uint32_t flags, uint32_t background,
                            uint32_t outline) = 0;
};
