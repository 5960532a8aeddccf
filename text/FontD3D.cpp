/*
 * Draws text for the engine as cached textures. Each draw method checks its arguments and may
 * centre x by the measured width. It then calls Request, which selects the font kind, builds a
 * cache key from text, colours, size and flags, and renders a texture only on a miss. The entry's
 * baseline offset lifts the texture above y. DrawTextBox breaks text into lines and, when they
 * overflow the box, draws a scrolling window of them through DrawTextSlice.
 */
#include "text/FontD3D.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>

#include "core/Failure.h"
#include "core/Host.h"
#include "engine/GraphicInterface.h"
#include "platform/codepage/GbkChar.h"
#include "platform/win/Path.h"
#include "text/FreeType.h"
#include "text/GbkText.h"
#include "text/TextReport.h"
#include "texture/TextureD3D.h"

namespace {

constexpr uint32_t kFlagCentre = 0x08;
constexpr uint32_t kFlagShadow = 0x10;
constexpr uint32_t kShadowColour = 0xFF000000;

// A host coordinate moved by 'offset', formed in 64 bits and kept within
// int: text at the edge of the range is clipped, never wrapped around.
int Shift(int64_t value, int64_t offset) {
    // For example INT_MAX plus 1 stays INT_MAX instead of wrapping to INT_MIN.
    return static_cast<int>(std::clamp<int64_t>(value + offset, INT_MIN, INT_MAX));
}

}  // namespace

CFontD3D::CFontD3D(CGraphicInterface* graphic)
    : m_graphic(graphic), m_freeType(GetFreeType()), m_rasterizer(m_files, m_freeType) {
    CEngineHostInterface* host = GetHost();
    const char* folder = host ? host->GetClientFolder() : nullptr;
    // Without a host or a folder, fonts are looked for under the current folder ".".
    const std::string clientFolder = folder ? folder : ".";
    m_files.Load(clientFolder);
    LoadTrueTypeFaces(clientFolder);
}

CFontD3D::~CFontD3D() { m_cache.Clear(); }

void CFontD3D::LoadTrueTypeFaces(const std::string& clientFolder) {
    static const char* const kNames[3] = {"simsun.ttc", "simli.ttf", "MSYH.TTF"};
    const std::string first = platform::ResolvePath(clientFolder + "\\font\\" + kNames[0]);
    for (int i = 0; i < 3; ++i) {
        const std::string path = platform::ResolvePath(clientFolder + "\\font\\" + kNames[i]);
        // Faces 1 and 2 fall back to the first file so that their numbers exist.
        if (!m_freeType->LoadFace(path.c_str()) && i > 0) m_freeType->LoadFace(first.c_str());
    }
}

CGraphicInterface* CFontD3D::Graphics() {
    // A null result makes every draw method return early, so nothing is drawn while the frame is
    // skipped.
    return m_graphic && m_graphic->IsFrameSkipped() == 0 ? m_graphic : nullptr;
}

uint32_t CFontD3D::Frame() { return m_graphic ? m_graphic->GetFrameCounter() : 0; }

int CFontD3D::SetGlyphGamma(float gamma, float contrast, float exponent, int transfer) {
    return Guarded(text::kSource, "CFontD3D::SetGlyphGamma", text::kLineSetGlyphGamma, 0,
                   [&] { return m_rasterizer.Gamma().Build(gamma, contrast, exponent, transfer); });
}

void CFontD3D::ClearTextCache() { m_cache.Clear(); }

int CFontD3D::GetTextWidth(const char* text, const char* end, int size) {
    return Guarded(text::kSource, "CFontD3D::GetTextWidth", text::kLineGetTextWidth, 0, [&] { return GbkTextWidth(text, end, size); });
}

bool CFontD3D::SelectFontKind(int kind) {
    // Kind 3, negative kinds and kinds above kLastSystemKind are refused and leave m_kind as it
    // was. Only kinds 0..2 pick a FreeType face.
    if (kind < 0 || kind > kLastSystemKind || kind == 3) return false;
    if (kind == m_kind) return true;
    if (kind <= 2) {
        if (!m_freeType->SelectFace(kind)) {
            // On a failed face, m_kind falls back to 0, which later cache keys then carry.
            m_kind = 0;
            return false;
        }
    }
    m_kind = kind;
    return true;
}

bool CFontD3D::RenderTextTexture(sTextTex_t& entry, const char* text) {
    if (!m_rasterizer.Render(entry, text, Frame())) return false;
    CTextureD3D* texture = new (std::nothrow) CTextureD3D;
    if (!texture) return false;
    if (!texture->CreateFromPixels(entry.width, entry.height, m_rasterizer.Pixels())) {
        delete texture;
        // The entry is only the caller's key and was never cached, so clearing the texture leaves
        // nothing dangling.
        entry.texture = nullptr;
        return false;
    }
    entry.texture = texture;
    return true;
}

sTextTex_t* CFontD3D::Request(const char* text, uint32_t colour, int kind, int& size, uint32_t flags,
                              uint32_t background, uint32_t outline, bool capOnlyBelowKind3) {
    // size is a reference, so the cap reaches the caller. For example, kind 1 at 24 with its face
    // missing becomes 16. With capOnlyBelowKind3 set, refused kinds 3 and above keep their size.
    if (!SelectFontKind(kind) && size > 16 && (!capOnlyBelowKind3 || kind < 3)) size = 16;
    sTextTex_t key;
    // The key uses m_kind, the kind in effect after selection, not the requested one.
    key.kind = m_kind;
    key.checksum = TextChecksum(text);
    key.colour = colour;
    key.background = background;
    key.outline = outline;
    key.size = size;
    key.flags = flags;
    key.text = text;
    sTextTex_t* entry = m_cache.Find(key, Frame());
    if (!entry) {
        // A failed render is not cached, so the next request tries again.
        if (!RenderTextTexture(key, text)) return nullptr;
        entry = m_cache.Insert(std::move(key));
    }
    // An entry found in the cache without a texture still yields null.
    return entry->texture ? entry : nullptr;
}

void CFontD3D::DrawText(int x, int y, const char* text, uint32_t colour, int kind, int size, uint32_t flags,
                        uint32_t background, uint32_t outline) {
    GuardedVoid(text::kSource, "CFontD3D::DrawText", text::kLineDrawText, [&] {
        CGraphicInterface* graphic = Graphics();
        // DrawText accepts even sizes from 2 to 128; the other draw methods stop at 64.
        if (!graphic || !text || kind < 0 || size < 1 || size > 128 || size % 2) return;
        // Centring moves x left by half the measured width: a width of 100 at x 300 draws from
        // 250.
        if (flags & kFlagCentre) x = Shift(x, -(GbkTextWidth(text, nullptr, size) / 2));
        sTextTex_t* entry = Request(text, colour, kind, size, flags, background, outline, true);
        if (!entry) return;
        const int top = Shift(y, -int64_t{entry->baselineOffset});
        // The shadow goes first, one pixel right and down, so the text itself is drawn over it.
        if (flags & kFlagShadow) graphic->DrawTextureNL(Shift(x, 1), Shift(top, 1), entry->texture, kShadowColour);
        // Only the alpha of the caller's colour is kept and RGB becomes white; the colour already
        // went into the texture through the cache key.
        graphic->DrawTextureNL(x, top, entry->texture, colour | 0x00FFFFFF);
    });
}

void CFontD3D::DrawTextClipped(int x, int y, int clipLeft, int clipRight, const char* text, uint32_t colour, int kind,
                               int size, uint32_t flags, uint32_t background, uint32_t outline) {
    GuardedVoid(text::kSource, "CFontD3D::DrawTextClipped", text::kLineDrawTextClipped, [&] {
        CGraphicInterface* graphic = Graphics();
        if (!graphic || !text || kind < 0 || size < 1 || size > 64 || size % 2) return;
        sTextTex_t* entry = Request(text, colour, kind, size, flags, background, outline, false);
        if (!entry) return;
        const int top = Shift(y, -int64_t{entry->baselineOffset});
        // The clip edges become texture-relative: clipLeft 50 with x 30 gives column 20.
        const int left = Shift(clipLeft, -int64_t{x}), right = Shift(clipRight, -int64_t{x}), bottom = Shift(y, size);
        if (flags & kFlagShadow) {
            graphic->DrawPartTexture(Shift(x, 1), Shift(top, 1), entry->texture, left, 0, right, bottom, kShadowColour,
                                     nullptr);
        }
        graphic->DrawPartTexture(x, top, entry->texture, left, 0, right, bottom, colour | 0x00FFFFFF, nullptr);
    });
}

void CFontD3D::DrawTextTransformed(int x, int y, const char* text, uint32_t colour, int kind, int size,
                                   uint32_t flags, float scaleX, float scaleY, float shear, uint32_t background,
                                   uint32_t outline) {
    GuardedVoid(text::kSource, "CFontD3D::DrawTextTransformed", text::kLineDrawTextTransformed, [&] {
        CGraphicInterface* graphic = Graphics();
        // Sizes below 1 are refused here as everywhere: a negative size
        // would measure a negative picture.
        if (!graphic || !text || size < 1 || size > 64 || size % 2) return;
        if (flags & kFlagCentre) x = Shift(x, -(GbkTextWidth(text, nullptr, size) / 2));
        sTextTex_t* entry = Request(text, colour, kind, size, flags, background, outline, false);
        if (!entry) return;
        const int top = Shift(y, -int64_t{entry->baselineOffset});
        if (flags & kFlagShadow) {
            graphic->DrawTextureNL_Trans(Shift(x, 1), Shift(top, 1), entry->texture, scaleX, scaleY, shear,
                                         kShadowColour);
        }
        // The transformed text is drawn in opaque white whatever the alpha of colour.
        graphic->DrawTextureNL_Trans(x, top, entry->texture, scaleX, scaleY, shear, 0xFFFFFFFF);
    });
}

void CFontD3D::DrawTextSlice(int x, int y, const char* text, uint32_t colour, int slice, int kind, int size,
                             uint32_t flags, uint32_t background, uint32_t outline) {
    GuardedVoid(text::kSource, "CFontD3D::DrawTextSlice", text::kLineDrawTextSlice, [&] {
        CGraphicInterface* graphic = Graphics();
        if (!graphic || !text || size < 1 || size > 64 || size % 2) return;
        if (flags & kFlagCentre) x = Shift(x, -(GbkTextWidth(text, nullptr, size) / 2));
        sTextTex_t* entry = Request(text, colour, kind, size, flags, background, outline, false);
        if (!entry) return;
        // L is the line height, at least 16. A positive slice cuts rows from the top and a
        // negative one cuts rows from the bottom. A slice of L or more in either direction draws
        // the whole line. For size 12, h is -2: slice 5 gives top 3, and slice -5 gives bottom 16
        // - 5 - 2 = 9.
        const int L = std::max(size, 16);
        if (slice >= L || slice <= -L) slice = 0;
        const int h = (size - L) / 2;
        int top = 0, bottom = 0;
        if (slice >= 0) {
            top = slice + h;
            bottom = entry->height;
        } else {
            top = 0;
            bottom = L + slice + h;
        }
        // The row range is kept within the rendered texture.
        top = std::max(top, 0);
        bottom = std::min(bottom, entry->height);
        RECT source = {0, top, entry->width, bottom};
        graphic->DrawTextureFX(x, Shift(y, -int64_t{entry->baselineOffset}), entry->texture, colour | 0x00FFFFFF, &source, nullptr,
                               0.0f, 0.0f, 0.0f);
    });
}

// CR, LF and CRLF each end a line, and empty lines are dropped. A single-byte character counts
// size / 2 and a double-byte one counts size. At size 16 in a box of 40, five ASCII characters
// fill 40 and the sixth (48) starts a new line. Width is kept in 64 bits so long lines cannot
// overflow.
std::vector<std::string> CFontD3D::BreakLines(const char* text, int boxWidth, int size) {
    std::vector<std::string> lines;
    std::string line;
    int64_t width = 0;
    auto endLine = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        width = 0;
    };
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        if (*p == '\r' || *p == '\n') {
            endLine();
            p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
            continue;
        }
        // The next character: a lead byte with anything but the terminator
        // after it takes two bytes.
        const int bytes = (platform::IsGbkLeadByte(p[0]) && p[1] != 0) ? 2 : 1;
        const int64_t charWidth = int64_t(bytes) * size / 2;
        if (!line.empty() && width + charWidth > boxWidth) endLine();
        // A character wider than the box gets a line of its own.
        line.append(reinterpret_cast<const char*>(p), bytes);
        width += charWidth;
        p += bytes;
    }
    endLine();
    return lines;
}

int CFontD3D::DrawTextBox(int x, int y, const char* text, uint32_t colour, int boxWidth, int boxHeight, int scroll,
                          int gap, int lineSpacing, int kind, int size, uint32_t flags, uint32_t background,
                          uint32_t outline) {
    return Guarded(text::kSource, "CFontD3D::DrawTextBox", text::kLineDrawTextBox, 0, [&] {
        if (!Graphics() || !text || boxWidth == 0 || boxHeight < 1 || size < 1) return 0;
        // This applies the same cap as Request for any kind, so BreakLines and the DrawText calls
        // below both use the capped size.
        if (!SelectFontKind(kind) && size > 16) size = 16;
        const std::vector<std::string> lines = BreakLines(text, boxWidth, size);
        if (lines.empty()) return 0;
        // P is the line pitch and T the height of all lines. At size 16 with spacing 4, P is 20,
        // so three lines need 60 and fit a box of 60, drawn without scrolling.
        const int64_t L = std::max(size, 16), P = L + lineSpacing, count = int64_t(lines.size());
        const int64_t T = count * P;
        if (T <= boxHeight) {
            for (int64_t i = 0; i < count; ++i)
                DrawText(x, int(y + i * P), lines[i].c_str(), colour, kind, size, flags, background, outline);
            return 0;
        }
        // A line pitch below 1 never reaches the bottom of the box, and a
        // cycle (text plus gap) below 1 has no scroll position: refused.
        if (P < 1 || T + gap < 1 || T + gap > INT32_MAX) return 0;
        // v is the position within one cycle of text plus gap, taken as unsigned so a negative
        // scroll still lands in range. With T 60, gap 20 and scroll 90, v is 10.
        const int64_t v = int64_t(uint32_t(scroll) % uint32_t(T + gap));
        int64_t j = 0, o = 0;
        if (v < T) {
            j = v / P;
            o = -(v % P);
        } else {
            o = T + gap - v;
        }
        // The step cap bounds the loop even for tiny pitches in a tall box.
        for (int steps = 0; steps < 65536; ++steps) {
            const char* line = lines[j].c_str();
            if (o + P > boxHeight) {
                // A line whose pitch crosses the bottom is drawn last. It loses its lowest rows
                // only if its L rows pass the bottom: box 50, o 40 and L 16 give slice -6.
                const int slice = o + L > boxHeight ? int(boxHeight - o - L) : 0;
                DrawTextSlice(x, int(y + o), line, colour, slice, kind, size, flags, background, outline);
                break;
            }
            if (o > 0) {
                DrawTextSlice(x, int(y + o), line, colour, 0, kind, size, flags, background, outline);
            } else if (v % P < L) {
                DrawTextSlice(x, int(y + o), line, colour, int(v % P), kind, size, flags, background, outline);
            }
            ++j;
            o += P;
            if (j == count) {
                o += gap;
                j = 0;
            }
            if (o >= boxHeight) break;
        }
        return j != 0 ? int(v) : 0;
    });
}
