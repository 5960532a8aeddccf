// How the text code walks a zero-terminated GBK string. The byte at the
// current position (the lead) and the one after it (the trail) are classed
// in this order: a face code (0xF8, 0xA1..0xFE), a double-byte character on
// the font files' glyph grid (0x7F trails count too) or a single byte. A
// lead just before the terminating zero meets the zero as its trail and is
// therefore a single byte.
#pragma once

#include <cstdint>

#include "platform/codepage/GbkChar.h"

enum class eGbkClass { Face, Double, Single };

inline eGbkClass ClassifyGbk(uint8_t lead, uint8_t trail) {
    if (lead == 0xF8 && trail >= 0xA1 && trail <= 0xFE) return eGbkClass::Face;
    if (platform::IsGbkGridChar(lead, trail)) return eGbkClass::Double;
    return eGbkClass::Single;
}

// Glyph slot of a double-byte character in the GBK font files (0..24065).
inline int GbkGlyphIndex(uint8_t lead, uint8_t trail) { return platform::GbkGridIndex(lead, trail); }

// Glyph slot of a single byte in the ASCII font files; bytes outside
// 32..126 are drawn as the space.
inline int AsciiGlyphIndex(uint8_t byte) { return (byte < 32 || byte > 126) ? 0 : byte - 32; }

// Face picture number of a face code's trail byte (0..93).
inline int FaceNumber(uint8_t trail) { return trail - 0xA1; }

// Width in pixels of a GBK string at a character size: a face code is 12, a
// double-byte character 'size', any other byte size / 2. The walk stops at
// the terminating zero or at 'end' when given.
inline int GbkTextWidth(const char* text, const char* end, int size) {
    if (!text) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* stop = reinterpret_cast<const uint8_t*>(end);
    int64_t width = 0;
    while (*p && (!stop || p < stop)) {
        switch (ClassifyGbk(p[0], p[1])) {
            case eGbkClass::Face: width += 12; p += 2; break;
            case eGbkClass::Double: width += size; p += 2; break;
            case eGbkClass::Single: width += size / 2; p += 1; break;
        }
        // A string long enough to overflow the result measures as too wide
        // for any picture.
        if (width > INT32_MAX / 2 || width < INT32_MIN / 2) break;
    }
    return static_cast<int>(width);
}
