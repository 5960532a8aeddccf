// Primitives of CGraphicD3D: axis-aligned shapes stretch one texel of the
// white texture with the sprite; lines, triangles, the arc and
// DrawD3DTexture go through the four rotating vertex buffers, each call
// taking the next buffer so the device can still read the previous ones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Failure.h"
#include "core/TrigTables.h"
#include "graphics/GraphicD3D.h"
#include "graphics/GraphicsReport.h"
#include "platform/d3dx/D3DX9.h"
#include "texture/TexBlock.h"

namespace {

// A line-list batch fills one vertex buffer: 64 triangles of 3 vertices.
constexpr size_t kLinePairsPerBatch = 64;
// Colour given to the points that have no colour of their own in DrawLineList.
constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFFu;

// Every screen vertex sits at depth 0.5 with reciprocal w 1.0; untextured shapes leave u and v at
// 0.
D3D9ScreenVertex Vertex(float x, float y, D3DCOLOR colour, float u = 0.0f, float v = 0.0f) {
    return D3D9ScreenVertex{x, y, 0.5f, 1.0f, colour, u, v};
}

}  // namespace

// Moves to the next of the rotating buffers before any check, so even a call that fails uses up a
// slot. It copies the vertices in, draws 'primitives' of 'type' with 'texture' (nullptr draws
// untextured) and returns false for a missing buffer, zero count, more than kVertexBufferBytes, a
// failed lock or a failed draw. The caller must make 'primitives' agree with 'count'; nothing here
// checks it.
bool CGraphicD3D::DrawVertices(D3DPRIMITIVETYPE type, uint32_t primitives, const D3D9ScreenVertex* vertices,
                               uint32_t count, IDirect3DTexture9* texture) {
    m_vertexBufferIndex = (m_vertexBufferIndex + 1) % kVertexBuffers;
    IDirect3DVertexBuffer9* buffer = m_vertexBuffers[m_vertexBufferIndex];
    const uint32_t bytes = count * static_cast<uint32_t>(sizeof(D3D9ScreenVertex));
    if (!buffer || count == 0 || bytes > kVertexBufferBytes) return false;
    void* data = nullptr;
    // Flags 0 lock just the first 'bytes' of the buffer, which the copy below overwrites.
    if (FAILED(m_lastResult = buffer->Lock(0, bytes, &data, 0)) || !data) return false;
    std::memcpy(data, vertices, bytes);
    buffer->Unlock();
    m_device->SetStreamSource(0, buffer, 0, sizeof(D3D9ScreenVertex));
    uint32_t previousFormat = 0;
    m_device->GetFVF(&previousFormat);
    // The vertex format is switched only when it differs and is put back afterwards, so callers
    // working in another format keep theirs.
    if (previousFormat != kVertexFormat) m_device->SetFVF(kVertexFormat);
    m_device->SetTexture(0, texture);
    m_lastResult = m_device->DrawPrimitive(type, 0, primitives);
    if (previousFormat != kVertexFormat) m_device->SetFVF(previousFormat);
    return SUCCEEDED(m_lastResult);
}

// The sprite stretches the single texel named by m_unitSourceRect to width by height pixels with
// its top-left corner at (x, y), tinted by 'colour'.
void CGraphicD3D::FillWithWhiteTexel(int x, int y, int width, int height, D3DCOLOR colour) {
    const D3DXVECTOR2 scaling(static_cast<float>(width), static_cast<float>(height));
    const D3DXVECTOR2 at(static_cast<float>(x), static_cast<float>(y));
    m_sprite->Draw(m_whiteTexture, &m_unitSourceRect, &scaling, nullptr, 0.0f, &at, colour);
}

// ---- Rectangles and axis-aligned lines ------------------------------------------------------------

void CGraphicD3D::DrawFillRect(int x, int y, int width, int height, D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawFillRect", graphics::kLineDrawFillRect, [&] {
        if (!IsDrawing() || !m_whiteTexture || !m_sprite) return;
        // An empty or inverted size would mirror the texel to the other side
        // of (x, y): it covers nothing.
        if (width <= 0 || height <= 0) return;
        FillWithWhiteTexel(x, y, width, height, colour);
    });
}

void CGraphicD3D::DrawRect(int x, int y, int width, int height, D3DCOLOR colour, int thickness) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawRect", graphics::kLineDrawRect, [&] {
        if (!IsDrawing() || !m_whiteTexture || !m_sprite) return;
        if (width <= 0 || height <= 0 || thickness <= 0) return;
        // A frame at least half as thick as the rectangle is the whole
        // rectangle; the bars below would otherwise get negative sizes and
        // reach outside it.
        if (int64_t{thickness} * 2 >= std::min(width, height)) {
            FillWithWhiteTexel(x, y, width, height, colour);
            return;
        }
        const int t = thickness;
        // The top and bottom bars span the full width; the side bars fit between them, so no
        // corner is drawn twice. For width 10, height 6 and thickness 2 the sides start at y + 2
        // and are 2 high.
        FillWithWhiteTexel(x, y, width, t, colour);
        FillWithWhiteTexel(x, y + height - t, width, t, colour);
        FillWithWhiteTexel(x, y + t, t, height - 2 * t, colour);
        FillWithWhiteTexel(x + width - t, y + t, t, height - 2 * t, colour);
    });
}

// Right and bottom are exclusive edges: the size is right - left by bottom - top. Thickness 1 goes
// through DrawRect; any other thickness uses four DrawFillRect bars that overlap at the corners.
// The fill is inset by the thickness on every side, e.g. left 0, right 10 and thickness 2 fill
// from 2 with width 6.
void CGraphicD3D::DrawRectangleWithFrame(D3DCOLOR frameColour, D3DCOLOR fillColour, int left, int top, int right,
                                         int bottom, int thickness) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawRectangleWithFrame", graphics::kLineDrawRectangleWithFrame, [&] {
        const int k = thickness;
        if (k == 1) {
            DrawRect(left, top, right - left, bottom - top, frameColour, 1);
        } else {
            DrawFillRect(left, top, right - left, k, frameColour);
            DrawFillRect(left, bottom - k, right - left, k, frameColour);
            DrawFillRect(left, top, k, bottom - top, frameColour);
            DrawFillRect(right - k, top, k, bottom - top, frameColour);
        }
        // When the frame is at least half as thick as the box, this size is zero or negative and
        // DrawFillRect drops the fill.
        DrawFillRect(left + k, top + k, right - 2 * k - left, bottom - 2 * k - top, fillColour);
    });
}

// Horizontal 0 draws a vertical line at x = fixed; any other value draws a horizontal one at y =
// fixed. The length is to - from with 'to' excluded: from 3 to 8 covers pixels 3 to 7.
void CGraphicD3D::DrawLine(int fixed, int from, int to, D3DCOLOR colour, int horizontal) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawLine", graphics::kLineDrawLine, [&] {
        if (!IsDrawing() || !m_whiteTexture || !m_sprite) return;
        if (horizontal == 0) {
            FillWithWhiteTexel(fixed, from, 1, to - from, colour);
        } else {
            FillWithWhiteTexel(from, fixed, to - from, 1, colour);
        }
    });
}

// ---- Shapes through the vertex buffers ---------------------------------------------------------------

void CGraphicD3D::DrawGradientLine(int x1, int y1, int x2, int y2, D3DCOLOR colour1, D3DCOLOR colour2) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawGradientLine", graphics::kLineDrawGradientLine, [&] {
        if (!IsDrawing() || !m_whiteTexture) return;
        // The strip is one pixel thick across the line's main direction.
        const bool falling = (x1 < x2 && y1 < y2) || (x1 > x2 && y1 > y2);
        // The second edge is the line moved by (1, d): (0,0) to (10,10) pairs with (1,-1) to
        // (11,9), while axis-aligned lines take (1,1).
        const float d = falling ? -1.0f : 1.0f;
        const float ax = static_cast<float>(x1), ay = static_cast<float>(y1);
        const float bx = static_cast<float>(x2), by = static_cast<float>(y2);
        const D3D9ScreenVertex strip[4] = {Vertex(ax, ay, colour1), Vertex(bx, by, colour2),
                                           Vertex(ax + 1, ay + d, colour1), Vertex(bx + 1, by + d, colour2)};
        DrawVertices(D3DPT_TRIANGLESTRIP, 2, strip, 4, nullptr);
    });
}

// Points are taken in pairs, and an odd last point is ignored. Each pair becomes a thin triangle
// whose third corner lies two pixels right of the end point. 150 points give 75 pairs, drawn as
// batches of 64 and 11; the first failing batch ends the call.
void CGraphicD3D::DrawLineList(std::vector<POINT>& points, std::vector<D3DCOLOR>& colours) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawLineList", graphics::kLineDrawLineList, [&] {
        if (!IsDrawing() || !m_whiteTexture || points.empty()) return;
        // The caller's colour vector is padded in place with opaque white.
        if (colours.size() < points.size()) colours.resize(points.size(), kOpaqueWhite);
        const size_t pairs = points.size() / 2;
        D3D9ScreenVertex batch[kLinePairsPerBatch * 3];
        for (size_t first = 0; first < pairs; first += kLinePairsPerBatch) {
            const size_t count = std::min(kLinePairsPerBatch, pairs - first);
            for (size_t i = 0; i < count; ++i) {
                const size_t p = (first + i) * 2;
                const float x0 = static_cast<float>(points[p].x), y0 = static_cast<float>(points[p].y);
                const float x1 = static_cast<float>(points[p + 1].x), y1 = static_cast<float>(points[p + 1].y);
                batch[i * 3] = Vertex(x0, y0, colours[p]);
                batch[i * 3 + 1] = Vertex(x1, y1, colours[p + 1]);
                batch[i * 3 + 2] = Vertex(x1 + 2, y1, colours[p + 1]);
            }
            const uint32_t triangles = static_cast<uint32_t>(count);
            if (!DrawVertices(D3DPT_TRIANGLELIST, triangles, batch, triangles * 3, nullptr)) return;
        }
    });
}

void CGraphicD3D::DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTriangle", graphics::kLineDrawTriangle, [&] {
        if (!IsDrawing() || !m_whiteTexture) return;
        // All three corners take the same colour, in the order given.
        const D3D9ScreenVertex triangle[3] = {
            Vertex(static_cast<float>(x1), static_cast<float>(y1), colour),
            Vertex(static_cast<float>(x2), static_cast<float>(y2), colour),
            Vertex(static_cast<float>(x3), static_cast<float>(y3), colour)};
        DrawVertices(D3DPT_TRIANGLELIST, 1, triangle, 3, nullptr);
    });
}

// ---- Textured quads and sectors ----------------------------------------------------------------------------

void CGraphicD3D::DrawD3DTexture(int left, int top, int right, int bottom, CTextureInterface* texture,
                                 D3DCOLOR colour) {
    // Only blocks[0] of the current frame is drawn, stretched over left..right and top..bottom.
    // For a 100 x 60 block in a 128 x 64 texture, u is 0.78125 and v is 0.9375.
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawD3DTexture", graphics::kLineDrawD3DTexture, [&] {
        if (!IsDrawing() || !texture) return;
        sTexFrame_t* frame = texture->GetCurrentFrame();
        if (!frame || !frame->blocks || frame->columns == 0 || frame->rows == 0) return;
        CTexBlock& block = frame->blocks[0];
        IDirect3DTexture9* t = block.GetDeviceTexture(m_device);
        D3DSURFACE_DESC desc{};
        if (!t || FAILED(t->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return;
        // The block fills only its own corner of a texture of its size class.
        const float u = static_cast<float>(block.width) / static_cast<float>(desc.Width);
        const float v = static_cast<float>(block.height) / static_cast<float>(desc.Height);
        const float l = static_cast<float>(left), tp = static_cast<float>(top);
        const float r = static_cast<float>(right), b = static_cast<float>(bottom);
        // Strip order top-left, top-right, bottom-left, bottom-right gives the two triangles of
        // the quad.
        const D3D9ScreenVertex quad[4] = {Vertex(l, tp, colour, 0, 0), Vertex(r, tp, colour, u, 0),
                                          Vertex(l, b, colour, 0, v), Vertex(r, b, colour, u, v)};
        DrawVertices(D3DPT_TRIANGLESTRIP, 2, quad, 4, t);
    });
}

// Draws a sector of the frame's image as a triangle fan around (x + offsetX, y + offsetY), with
// radii half of textureWidth and textureHeight. Angles are degrees; the end must lie in (0, 360],
// the start in [0, 360], and they must differ by at least 1. The rim is a polygon with a corner
// every 90 degrees, so a full turn uses 0, 90, 180, 270 and 360, which with the centre fills all
// six fan slots.
void CGraphicD3D::DrawArcTexture(int x, int y, CTextureInterface* texture, float startAngle, float endAngle,
                                 D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawArcTexture", graphics::kLineDrawArcTexture, [&] {
        if (!(endAngle > 0.0f && endAngle <= 360.0f && startAngle >= 0.0f && startAngle <= 360.0f &&
              std::fabs(endAngle - startAngle) >= 1.0f)) {
            return;
        }
        sTexFrame_t* frame = FrameToDraw(texture);
        if (!frame || !frame->blocks || frame->columns == 0 || frame->rows == 0) return;
        const CTexBlock& block = frame->blocks[0];
        if (block.width == 0 || block.height == 0) return;
        IDirect3DTexture9* t = frame->blocks[0].GetDeviceTexture(m_device);
        D3DSURFACE_DESC desc{};
        if (!t || FAILED(t->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return;
        // Texture coordinates are fractions of the device texture, of which
        // the block fills only its own corner.
        const float tw = static_cast<float>(desc.Width), th = static_cast<float>(desc.Height);
        const float w = frame->textureWidth, h = frame->textureHeight;
        const float cx = static_cast<float>(int64_t{x} + frame->offsetX);
        const float cy = static_cast<float>(int64_t{y} + frame->offsetY);
        // cu and cv are the texture coordinates of the image centre.
        const float cu = w * 0.5f / tw, cv = h * 0.5f / th;

        // Clock angles: 0 points up, angles grow clockwise.
        D3D9ScreenVertex fan[6];
        int count = 0;
        fan[count++] = Vertex(cx, cy, colour, cu, cv);
        auto addRim = [&](float angle) {
            // k is 90 minus the angle, wrapped into 0..359, with the fraction of the angle
            // dropped: angle 0 gives k 90 and angle 90 gives k 0. The y offset is subtracted
            // because screen y grows downwards.
            const int k = ((450 - static_cast<int>(angle)) % 360 + 360) % 360;
            const float dx = w * g_cosTable[k] / 2, dy = h * g_sinTable[k] / 2;
            // The texture coordinate moves by the same offset as the screen point, scaled to the
            // device texture, so the image is cut, not squeezed.
            fan[count++] = Vertex(cx + dx, cy - dy, colour, cu + dx / tw, cv - dy / th);
        };
        const float step = startAngle <= endAngle ? 90.0f : -90.0f;
        float last = startAngle;
        for (float a = startAngle; step > 0 ? a <= endAngle : a >= endAngle; a += step) {
            addRim(a);
            last = a;
        }
        // From 30 to 200 the loop places 30 and 120, and the end 200 is added here, making 4
        // vertices and 2 triangles.
        if (std::fabs(last - endAngle) > 1.0f) addRim(endAngle);
        // A span of exactly one degree, e.g. 10 to 11, adds no end point and leaves only the
        // centre and one rim point.
        if (count < 3) return;
        for (int i = 0; i < count; ++i) {
            // Every vertex moves a quarter pixel up and left.
            fan[i].x -= 0.25f;
            fan[i].y -= 0.25f;
        }
        DrawVertices(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(count - 2), fan, static_cast<uint32_t>(count), t);
    });
}
