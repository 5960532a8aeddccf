#include "graphics/Light.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Failure.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "graphics/GraphicD3D.h"
#include "graphics/GraphicsReport.h"
#include "platform/d3dx/D3DX9.h"

namespace {

// view coordinate * 256 / view size, in 64 bits and kept within int32.
int32_t ToMap(int value, int viewSize) {
    const int64_t scaled = static_cast<int64_t>(value) * CLight::kMapSize / viewSize;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

// A host scale in map units: scale * 256 / view size, kept within
// +-kMaxScale. False for a scale that is not a number.
bool ToMapScale(float scale, int viewSize, float* out) {
    if (std::isnan(scale)) return false;
    const double scaled = static_cast<double>(scale) * CLight::kMapSize / viewSize;
    *out = static_cast<float>(std::clamp(scaled, -CLight::kMaxScale, CLight::kMaxScale));
    return true;
}

// 'position' moved by 'anchor' image pixels at 'scale' (the offset cut to
// whole pixels), in double and kept within int32.
int32_t ShiftByAnchor(int32_t position, int anchor, float scale) {
    const double shifted = position + std::trunc(static_cast<float>(anchor) * scale);
    return static_cast<int32_t>(std::clamp<double>(shifted, INT32_MIN, INT32_MAX));
}

// Whatever happens while the lights are drawn into the map, the back buffer
// is the render target again afterwards and the sprite batch is open.
class CBackBufferRestorer {
public:
    explicit CBackBufferRestorer(CGraphicD3D* graphic) : m_graphic(graphic) {}
    ~CBackBufferRestorer() {
        IDirect3DDevice9* device = m_graphic->GetDevice();
        IDirect3DSurface9* back = m_graphic->GetBackBufferSurface();
        if (!device || !back) return;
        IDirect3DSurface9* current = nullptr;
        device->GetRenderTarget(0, &current);
        if (current) current->Release();
        if (current == back) return;
        ID3DXSprite* sprite = m_graphic->GetSprite();
        if (sprite && sprite->IsInBatch()) sprite->End();
        device->SetRenderTarget(0, back);
        if (sprite) sprite->Begin();
    }
    CBackBufferRestorer(const CBackBufferRestorer&) = delete;
    CBackBufferRestorer& operator=(const CBackBufferRestorer&) = delete;

private:
    CGraphicD3D* m_graphic;
};

}  // namespace

void CLight::SetEnabled(int value) { m_enabled = value; }
int CLight::IsEnabled() { return m_enabled; }
uint32_t CLight::GetAmbient() { return m_ambient; }

int CLight::SetAmbient(uint32_t colour) {
    m_ambient = colour;
    m_clearColour = colour;
    // The background light carries the inverse of the ambient colour.
    m_entries[0].colour = (colour & 0xFF000000u) | (~colour & 0x00FFFFFFu);
    return 0;
}

bool CLight::ViewSize(int* width, int* height) const {
    if (!m_graphic) return false;
    *width = m_graphic->GetWidth();
    *height = m_graphic->GetHeight();
    return *width > 0 && *height > 0;
}

CTextureInterface* CLight::Image(int32_t image) const {
    if (!m_textures) return nullptr;
    return m_textures->GetTextureAsync(image, kImageKind, nullptr);
}

void CLight::BeginLights() {
    m_count = 1;
    int width = 0, height = 0;
    ViewSize(&width, &height);
    m_mapScaleX = static_cast<float>(width) / kMapSize;
    m_mapScaleY = static_cast<float>(height) / kMapSize;
    sLightEntry_t& background = m_entries[0];
    background.x = 0;
    background.y = 0;
    background.image = kBackgroundImage;
    background.scaleX = m_mapScaleX;
    background.scaleY = m_mapScaleY;
    background.colour = kBackgroundColour;
    background.mode = 2;
    background.centred = false;
}

bool CLight::Add(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour, float rotation, int mode,
                 bool centred) {
    if (m_count >= kMaxEntries) return false;
    // Before a device exists the view has no size: nothing to place a light on.
    int width = 0, height = 0;
    if (!ViewSize(&width, &height)) return false;
    sLightEntry_t& entry = m_entries[m_count];
    if (!ToMapScale(scaleX, width, &entry.scaleX) || !ToMapScale(scaleY, height, &entry.scaleY)) return false;
    entry.x = ToMap(x, width);
    entry.y = ToMap(y, height);
    entry.image = image;
    entry.colour = colour;
    entry.rotation = rotation;
    entry.mode = mode;
    entry.centred = centred;
    ++m_count;
    return true;
}

void CLight::AddLight(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour) {
    Add(x, y, image, scaleX, scaleY, colour, 0.0f, 2, true);
}

void CLight::AddLightEx(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour, float rotation) {
    Add(x, y, image, scaleX, scaleY, colour, rotation, 0, false);
}

void CLight::Render() {
    GuardedVoid(graphics::kSourceLight, "CLight::Render", graphics::kLineLightRender, [&] {
        CGraphicD3D* graphic = m_graphic;
        int width = 0, height = 0;
        // Targets and the sprite are switched only inside an open frame.
        if (!m_enabled || !graphic || graphic->IsFrameSkipped() || !graphic->IsDrawing() ||
            !ViewSize(&width, &height)) {
            return;
        }
        m_mapScaleX = static_cast<float>(width) / kMapSize;
        m_mapScaleY = static_cast<float>(height) / kMapSize;
        m_entries[0].scaleX = m_mapScaleX;
        m_entries[0].scaleY = m_mapScaleY;
        if (graphic->GetRenderTextureA() && graphic->GetRenderSurfaceA()) {
            RenderIntoMap(m_mapScaleX, m_mapScaleY);
        } else {
            RenderBackgroundOnly();
        }
    });
    m_count = 1;
}

void CLight::RenderIntoMap(float mapScaleX, float mapScaleY) {
    CGraphicD3D* graphic = m_graphic;
    IDirect3DDevice9* device = graphic->GetDevice();
    ID3DXSprite* sprite = graphic->GetSprite();
    if (!device || !sprite) return;
    CBackBufferRestorer restorer(graphic);

    sprite->End();
    if (FAILED(device->SetRenderTarget(0, graphic->GetRenderSurfaceA()))) {
        sprite->Begin();
        return;
    }
    sprite->Begin();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, m_clearColour, 1.0f, 0);
    graphic->SetRenderMode(8);
    const sLightEntry_t& background = m_entries[0];
    if (CTextureInterface* image = Image(background.image)) {
        graphic->SetRenderMode(background.mode);
        graphic->DrawTextureFX(kMapSize / 2, kMapSize / 2, image, background.colour, nullptr, nullptr, 0.0f, 0.0f,
                               0.0f);
    }
    for (int i = 1; i < m_count; ++i) {
        const sLightEntry_t& entry = m_entries[i];
        CTextureInterface* image = Image(entry.image);
        if (!image) continue;
        int32_t x = entry.x, y = entry.y;
        if (entry.centred) {
            x = ShiftByAnchor(x, image->GetAnchorX(), entry.scaleX);
            y = ShiftByAnchor(y, image->GetAnchorY(), entry.scaleY);
        }
        const float scale[2] = {entry.scaleX, entry.scaleY};
        graphic->SetRenderMode(entry.mode);
        graphic->DrawTextureFX(x, y, image, entry.colour, nullptr, scale, 0.0f, 0.0f, entry.rotation);
    }
    graphic->SetRenderMode(7);
    graphic->SetRenderMode(0);
    sprite->End();
    device->SetRenderTarget(0, graphic->GetBackBufferSurface());
    sprite->Begin();

    // The map, stretched with point filtering (mode 7 above), multiplies the view.
    graphic->SetRenderMode(4);
    graphic->SetRenderMode(4);
    const D3DXVECTOR2 scaling{mapScaleX, mapScaleY};
    sprite->Draw(graphic->GetRenderTextureA(), nullptr, &scaling, nullptr, 0.0f, nullptr, kMultiplyColour);
    graphic->SetRenderMode(0);
}

void CLight::RenderBackgroundOnly() {
    CGraphicD3D* graphic = m_graphic;
    const sLightEntry_t& background = m_entries[0];
    CTextureInterface* image = Image(background.image);
    if (!image) return;
    graphic->SetRenderMode(4);
    graphic->SetRenderMode(8);
    const float scale[2] = {background.scaleX, background.scaleY};
    // The background image is drawn about its anchor (its centre), as into
    // the map at (128, 128): here the map's centre is the view's centre. At
    // the entry's position (0, 0) it would cover only the top-left quarter.
    const int x = static_cast<int>(static_cast<float>(background.x + kMapSize / 2) * background.scaleX);
    const int y = static_cast<int>(static_cast<float>(background.y + kMapSize / 2) * background.scaleY);
    graphic->DrawTextureFX(x, y, image, background.colour, nullptr, scale, 0.0f, 0.0f, 0.0f);
    graphic->SetRenderMode(7);
    graphic->SetRenderMode(0);
}
