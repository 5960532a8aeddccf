// Effect drawing of CGraphicD3D: the sea-tide wave quad and the cloud / fog
// layer. Both write screen-space quads into the rotating vertex buffers.
//
// The cloud layer is built on the device: four animated noise images are
// cross-faded into the octave targets E0..E3 (32, 64, 128, 256 pixels), summed
// with falling weights into E4 and, for fog, reshaped by a few blend passes;
// E4 is then laid over the view as one 2048 x 2048 quad with wrapped texture
// coordinates and screen blending. The picture is rebuilt on one call in
// seven and reused in between.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Failure.h"
#include "graphics/GraphicD3D.h"
#include "graphics/GraphicsReport.h"
#include "platform/win/Time.h"
#include "texture/TexBlock.h"

namespace {


// Directions 0..7: up, then clockwise in steps of 45 degrees.
constexpr float kTideDirections[8][2] = {{0.0f, -1.0f},      {0.7071f, -0.7071f}, {1.0f, 0.0f},
                                         {0.7071f, 0.7071f}, {0.0f, 1.0f},        {-0.7071f, 0.7071f},
                                         {-1.0f, 0.0f},      {-0.7071f, -0.7071f}};

constexpr int kOctaves = 4;
constexpr float kOctaveSizes[kOctaves] = {32.0f, 64.0f, 128.0f, 256.0f};
constexpr uint32_t kOctaveGreys[kOctaves] = {255 / 2, 255 / 4, 255 / 8, 255 / 16};
constexpr uint32_t kOctavePeriods[kOctaves] = {1000, 1000, 1000, 1000};
constexpr uint32_t kFogPeriods[kOctaves] = {32000, 32000, 64000, 64000};
constexpr int kSumTarget = 4;
constexpr float kLayerSize = 2048.0f;
constexpr int kRebuildCycle = 7;

D3D9ScreenVertex Vertex(float x, float y, D3DCOLOR colour, float u, float v) {
    return D3D9ScreenVertex{x, y, 0.5f, 1.0f, colour, u, v};
}

constexpr D3DCOLOR Grey(uint32_t level) { return 0xFF000000u | level * 0x010101u; }

// The device texture of a frame's first block and the part of it the block
// fills (its size class can be larger than the block).
struct sBlockTexture_t {
    IDirect3DTexture9* texture = nullptr;
    float uMax = 1.0f;
    float vMax = 1.0f;
};

// False for a frame that is not loaded: no frame, no blocks, or no device
// texture for its first block.
bool FirstBlock(sTexFrame_t* frame, IDirect3DDevice9* device, sBlockTexture_t* out) {
    if (!frame || !frame->blocks || frame->columns == 0 || frame->rows == 0) return false;
    CTexBlock& block = frame->blocks[0];
    IDirect3DTexture9* texture = block.GetDeviceTexture(device);
    D3DSURFACE_DESC desc{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return false;
    out->texture = texture;
    out->uMax = static_cast<float>(block.width) / static_cast<float>(desc.Width);
    out->vMax = static_cast<float>(block.height) / static_cast<float>(desc.Height);
    return true;
}

// A tide corner coordinate: whole-pixel corners moved a quarter pixel inwards,
// unless the coordinate is used exactly as computed.
float TideCoordinate(float centre, float offset, bool exact) {
    const float value = centre + offset;
    if (exact || offset == 0.0f) return value;
    const float whole = std::trunc(value);
    return offset > 0.0f ? whole - 0.25f : whole + 0.25f;
}

// Restores the render target and viewport found at construction.
class CTargetKeeper {
public:
    explicit CTargetKeeper(IDirect3DDevice9* device) : m_device(device) {
        if (FAILED(device->GetRenderTarget(0, &m_target))) m_target = nullptr;
        device->GetViewport(&m_viewport);
    }
    ~CTargetKeeper() {
        if (!m_target) return;
        m_device->SetRenderTarget(0, m_target);
        m_device->SetViewport(&m_viewport);
        m_target->Release();
    }
    CTargetKeeper(const CTargetKeeper&) = delete;
    CTargetKeeper& operator=(const CTargetKeeper&) = delete;

private:
    IDirect3DDevice9* m_device;
    IDirect3DSurface9* m_target = nullptr;
    D3DVIEWPORT9 m_viewport{};
};

// Makes level 0 of 'texture' the render target over its whole size.
bool RenderInto(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) return false;
    const bool ok = SUCCEEDED(device->SetRenderTarget(0, surface));
    surface->Release();
    if (!ok) return false;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    const D3DVIEWPORT9 viewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    return SUCCEEDED(device->SetViewport(&viewport));
}

}  // namespace

// ---- Tide ------------------------------------------------------------------------------------------

void CGraphicD3D::DrawTideTexture(int x, int y, CTextureInterface* texture, float size, int direction,
                                  D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTideTexture", graphics::kLineDrawTideTexture, [&] {
        if (!IsDrawing() || !texture || direction < 0 || direction > 7) return;
        sTexFrame_t* frame = texture->GetCurrentFrame();
        sBlockTexture_t block;
        if (!FirstBlock(frame, m_device, &block)) return;
        const float cx = static_cast<float>(x + frame->offsetX);
        const float cy = static_cast<float>(y + frame->offsetY);
        const float h = size / 2.0f;
        const float dx = kTideDirections[direction][0], dy = kTideDirections[direction][1];
        const float px = -dy, py = dx;  // a quarter turn clockwise on screen
        // For the four axis directions the across coordinate is used as computed.
        const bool axis = direction % 2 == 0;
        const bool exactX = axis && dx == 0.0f, exactY = axis && dy == 0.0f;
        auto corner = [&](float across, float along, float u, float v) {
            const float ox = across * h * px + along * (h / 2.0f) * dx;
            const float oy = across * h * py + along * (h / 2.0f) * dy;
            return Vertex(TideCoordinate(cx, ox, exactX), TideCoordinate(cy, oy, exactY), colour, u * block.uMax,
                          v * block.vMax);
        };
        // The upper half of the image: its top edge trails, its middle leads.
        const D3D9ScreenVertex quad[4] = {corner(1, -1, 0, 0), corner(1, 1, 0, 0.5f), corner(-1, -1, 1, 0),
                                          corner(-1, 1, 1, 0.5f)};
        SetRenderMode(8);
        SetRenderMode(3);
        DrawVertices(D3DPT_TRIANGLESTRIP, 2, quad, 4, block.texture);
        SetRenderMode(7);
        SetRenderMode(0);
    });
}

// ---- Clouds ------------------------------------------------------------------------------------------

bool CGraphicD3D::DrawTargetQuad(float size, IDirect3DTexture9* texture, float uMax, float vMax, D3DCOLOR colour) {
    const D3D9ScreenVertex quad[4] = {Vertex(0, 0, colour, 0, 0), Vertex(size, 0, colour, uMax, 0),
                                      Vertex(0, size, colour, 0, vMax), Vertex(size, size, colour, uMax, vMax)};
    return DrawVertices(D3DPT_TRIANGLESTRIP, 2, quad, 4, texture);
}

bool CGraphicD3D::RebuildClouds(CTextureInterface** textures, uint32_t tick, int level, bool fog) {
    const uint32_t* periods = fog ? kFogPeriods : kOctavePeriods;
    for (int i = 0; i < kOctaves; ++i) {
        const uint32_t period = periods[i];
        const uint32_t fade = (tick % period) * 255 / period;
        const uint32_t a = (tick % (4 * period)) / period;
        const uint32_t b = (a + 1) % 4;
        sBlockTexture_t first, second;
        if (!RenderInto(m_device, m_effectTargets[i])) return false;
        SetRenderMode(5);
        if (FirstBlock(textures[i]->GetFrame(a), m_device, &first) &&
            !DrawTargetQuad(kOctaveSizes[i], first.texture, first.uMax, first.vMax, Grey(255 - fade))) {
            return false;
        }
        SetRenderMode(2);
        if (FirstBlock(textures[i]->GetFrame(b), m_device, &second) &&
            !DrawTargetQuad(kOctaveSizes[i], second.texture, second.uMax, second.vMax, Grey(fade))) {
            return false;
        }
    }
    IDirect3DTexture9* sum = m_effectTargets[kSumTarget];
    IDirect3DTexture9* work = m_effectTargets[3];
    if (!RenderInto(m_device, sum)) return false;
    SetRenderMode(2);
    if (FAILED(m_lastResult = m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0))) return false;
    for (int i = 0; i < kOctaves; ++i) {
        if (!DrawTargetQuad(256.0f, m_effectTargets[i], 1.0f, 1.0f, Grey(kOctaveGreys[i]))) return false;
    }
    if (!fog) return true;

    // Fog: lift the sum by the level, invert it, then double it twice.
    const uint32_t floor = 255 - static_cast<uint32_t>(std::clamp(level, 0, 255));
    if (!RenderInto(m_device, work)) return false;
    if (FAILED(m_lastResult = m_device->Clear(0, nullptr, D3DCLEAR_TARGET, Grey(floor), 1.0f, 0))) return false;
    if (!DrawTargetQuad(256.0f, sum, 1.0f, 1.0f, 0xFFFFFFFFu)) return false;
    struct sPass_t {
        IDirect3DTexture9* from;
        IDirect3DTexture9* into;
        uint32_t source, destination;
    } const passes[] = {
        {work, sum, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
        {sum, work, D3DBLEND_ONE, D3DBLEND_SRCCOLOR},
        {work, sum, D3DBLEND_ONE, D3DBLEND_SRCCOLOR},
    };
    for (const sPass_t& pass : passes) {
        if (!RenderInto(m_device, pass.into)) return false;
        if (FAILED(m_lastResult = m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0))) return false;
        m_device->SetRenderState(D3DRS_SRCBLEND, pass.source);
        m_device->SetRenderState(D3DRS_DESTBLEND, pass.destination);
        if (!DrawTargetQuad(256.0f, pass.from, 1.0f, 1.0f, 0xFFFFFFFFu)) return false;
    }
    return true;
}

void CGraphicD3D::DrawCloudTexture(int tileX, int tileY, int x, int y, CTextureInterface** textures,
                                   D3DCOLOR colour, int level, int fog) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawCloudTexture", graphics::kLineDrawCloudTexture, [&] {
        if (!IsDrawing() || !textures) return;
        for (int i = 0; i < kOctaves; ++i) {
            if (!textures[i]) return;
        }
        // Without the effect targets there is nothing to build the picture in.
        for (IDirect3DTexture9* target : m_effectTargets) {
            if (!target) return;
        }
        for (int i = 0; i < kOctaves; ++i) textures[i]->SetAnimated(false);
        const uint32_t tick = GetTickCount();
        uint32_t previousFormat = 0;
        m_device->GetFVF(&previousFormat);
        // The clean-up: every way out restores the target, the viewport, the
        // modes and the vertex format.
        struct sCleanUp_t {
            CGraphicD3D* graphic;
            uint32_t format;
            ~sCleanUp_t() {
                graphic->SetRenderMode(11);
                graphic->SetRenderMode(7);
                graphic->SetRenderMode(0);
                graphic->m_device->SetFVF(format);
            }
        } cleanUp{this, previousFormat};
        if (previousFormat != kVertexFormat) m_device->SetFVF(kVertexFormat);
        SetRenderMode(8);
        SetRenderMode(10);

        const bool rebuild = m_cloudCounter == 0 || m_cloudTargetsFresh;
        m_cloudCounter = (m_cloudCounter + 1) % kRebuildCycle;
        if (rebuild) {
            CTargetKeeper keeper(m_device);
            if (!RebuildClouds(textures, tick, level, fog != 0)) return;
            m_cloudTargetsFresh = false;
        }

        // The layer: wrapped over a 2048-pixel quad, scrolled with the map.
        const uint32_t scroll = fog ? (tick / 100) % 2048 : static_cast<uint32_t>(level);
        const float u0 = static_cast<float>(scroll) / kLayerSize +
                         static_cast<float>((int64_t{4} * tileX) % 128) / 128.0f;
        const float v0 = static_cast<float>(scroll) / kLayerSize +
                         static_cast<float>((int64_t{2} * tileY) % 128) / 128.0f;
        const float left = static_cast<float>(x), top = static_cast<float>(y);
        const float right = left + kLayerSize, bottom = top + kLayerSize - 8.0f;
        const D3D9ScreenVertex quad[4] = {Vertex(left, top, colour, u0, v0), Vertex(right, top, colour, u0 + 1, v0),
                                          Vertex(left, bottom, colour, u0, v0 + 1),
                                          Vertex(right, bottom, colour, u0 + 1, v0 + 1)};
        SetRenderMode(1);
        const int passes = fog ? 1 : 2;
        for (int pass = 0; pass < passes; ++pass) {
            if (!DrawVertices(D3DPT_TRIANGLESTRIP, 2, quad, 4, m_effectTargets[kSumTarget])) return;
        }
    });
}
