// Render modes and textured drawing of CGraphicD3D. A texture's frame is a
// grid of blocks, each lent a device texture of its size class only while it
// is drawn, so every path walks the grid: the block in column c of a row
// starts after the widths of the blocks before it, and a row starts below the
// previous one by the height of that row's first block. Everything goes
// through the sprite object that BeginFrame opened, with the blend, filter
// and addressing states SetRenderMode left on the device.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Failure.h"
#include "graphics/GraphicD3D.h"
#include "graphics/GraphicsReport.h"
#include "platform/d3dx/D3DX9.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"

namespace {

constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

// The two pictures DrawTextureTL and DrawTextureMM work on are 128 x 128.
constexpr int kPanelSide = 128;
// DXT3 of 128 x 128 pixels: the tile buffer of DrawTextureTL.
constexpr size_t kTileBytes = size_t{kPanelSide} * kPanelSide;
// The largest block a size class holds (512 x 512).
constexpr int kLargestBlockSide = 512;

// Calls visit(block, bx, by) for every block in row-major order, (bx, by)
// being the block's place in the frame; visit answers false to stop.
template <typename Visit>
void WalkBlocks(sTexFrame_t& frame, Visit&& visit) {
    if (!frame.blocks || frame.columns == 0) return;
    int64_t by = 0;
    for (int r = 0; r < frame.rows; ++r) {
        CTexBlock* row = frame.blocks + static_cast<size_t>(r) * frame.columns;
        int64_t bx = 0;
        for (int c = 0; c < frame.columns; ++c) {
            if (!visit(row[c], bx, by)) return;
            bx += row[c].width;
        }
        by += row[0].height;
    }
}

// The block's own pixels inside its (possibly larger) device texture.
RECT BlockExtent(const CTexBlock& block) { return RECT{0, 0, block.width, block.height}; }

// Where the frame's first block goes for a texture drawn at (x, y).
int64_t OriginX(int x, const sTexFrame_t& frame) { return int64_t{x} + frame.offsetX - frame.anchorX; }
int64_t OriginY(int y, const sTexFrame_t& frame) { return int64_t{y} + frame.offsetY - frame.anchorY; }

D3DXMATRIX Translation(double x, double y) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, static_cast<float>(x), static_cast<float>(y), 0.0f);
    return m;
}

// A source rectangle in frame pixels, limited to the drawable size.
void CorrectSourceRect(RECT& rect, int drawWidth, int drawHeight) {
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > drawWidth || rect.right < 0) rect.right = drawWidth;
    if (rect.bottom > drawHeight || rect.bottom < 0) rect.bottom = drawHeight;
}

// Work space for one block converted to 4:4:4:4 (DrawTextureMM); made once.
uint16_t* BlockScratch4444() {
    static const std::unique_ptr<uint16_t[]> scratch(new uint16_t[size_t{kLargestBlockSide} * kLargestBlockSide]);
    return scratch.get();
}

}  // namespace

sTexFrame_t* CGraphicD3D::FrameToDraw(CTextureInterface* texture) {
    if (!IsDrawing() || !texture || !m_sprite) return nullptr;
    texture->Animate(m_pacing.frameCounter);
    return texture->GetCurrentFrame();
}

// ---- Render modes -----------------------------------------------------------------------

void CGraphicD3D::SetRenderMode(int mode) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::SetRenderMode", graphics::kLineSetRenderMode, [&] {
        if (!IsDrawing()) return;
        static const struct {
            uint32_t source;
            uint32_t destination;
        } kBlends[] = {
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},  // 0 normal alpha blending
            {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},       // 1
            {D3DBLEND_ONE, D3DBLEND_ONE},               // 2 additive
            {D3DBLEND_SRCALPHA, D3DBLEND_ONE},          // 3 additive by alpha
            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},         // 4 multiply
            {D3DBLEND_ONE, D3DBLEND_ZERO},              // 5 copy
            {D3DBLEND_ZERO, D3DBLEND_SRCALPHA},         // 6
        };
        switch (mode) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 9: {
                const auto& blend = mode == 9 ? kBlends[0] : kBlends[mode];
                const uint32_t source = mode == 9 ? uint32_t{D3DBLEND_ONE} : blend.source;
                m_device->SetRenderState(D3DRS_SRCBLEND, source);
                m_device->SetRenderState(D3DRS_DESTBLEND, blend.destination);
                break;
            }
            case 7:
            case 8: {
                const uint32_t filter = mode == 7 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
                m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
                m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
                break;
            }
            case 10:
            case 11: {
                const uint32_t address = mode == 10 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
                m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
                m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
                break;
            }
            default:
                break;
        }
    });
}

// ---- Plain, partial and transformed drawing ----------------------------------------------------

void CGraphicD3D::DrawTextureNL(int x, int y, CTextureInterface* texture, D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureNL", graphics::kLineDrawTextureNL, [&] {
        sTexFrame_t* frame = FrameToDraw(texture);
        if (!frame) return;
        const int64_t x0 = OriginX(x, *frame), y0 = OriginY(y, *frame);
        WalkBlocks(*frame, [&](CTexBlock& block, int64_t bx, int64_t by) {
            if (IDirect3DTexture9* t = block.GetDeviceTexture(m_device)) {
                const RECT extent = BlockExtent(block);
                const D3DXVECTOR2 at(static_cast<float>(x0 + bx), static_cast<float>(y0 + by));
                m_sprite->Draw(t, &extent, nullptr, nullptr, 0.0f, &at, colour);
            }
            return true;
        });
    });
}

void CGraphicD3D::DrawTransformed(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source,
                                  const float* scale, float angleX, float angleY, float angleZ) {
    sTexFrame_t* frame = FrameToDraw(texture);
    if (!frame) return;
    // M = S x Rx x Ry x Rz x T: scaled and turned about the anchor, which
    // lands on (x, y).
    D3DXMATRIX m, factor;
    D3DXMatrixIdentity(&m);
    if (scale) m *= *D3DXMatrixScaling(&factor, scale[0], scale[1], 1.0f);
    if (angleX != 0.0f) m *= *D3DXMatrixRotationX(&factor, angleX * kRadiansPerDegree);
    if (angleY != 0.0f) m *= *D3DXMatrixRotationY(&factor, angleY * kRadiansPerDegree);
    if (angleZ != 0.0f) m *= *D3DXMatrixRotationZ(&factor, angleZ * kRadiansPerDegree);
    m *= Translation(x, y);
    if (source) CorrectSourceRect(*source, texture->GetDrawWidth(), texture->GetDrawHeight());

    const int64_t shiftX = int64_t{frame->offsetX} - frame->anchorX;
    const int64_t shiftY = int64_t{frame->offsetY} - frame->anchorY;
    WalkBlocks(*frame, [&](CTexBlock& block, int64_t bx, int64_t by) {
        RECT part = BlockExtent(block);
        if (source) {
            if (by >= source->bottom) return false;  // every later row lies lower still
            if (bx >= source->right || source->left >= bx + block.width || source->top >= by + block.height) {
                return true;
            }
            part.left = static_cast<int32_t>(std::max<int64_t>(0, source->left - bx));
            part.top = static_cast<int32_t>(std::max<int64_t>(0, source->top - by));
            part.right = static_cast<int32_t>(std::min<int64_t>(block.width, source->right - bx));
            part.bottom = static_cast<int32_t>(std::min<int64_t>(block.height, source->bottom - by));
        }
        IDirect3DTexture9* t = block.GetDeviceTexture(m_device);
        if (!t) return true;
        const D3DXMATRIX place = Translation(static_cast<double>(bx + shiftX + part.left),
                                             static_cast<double>(by + shiftY + part.top)) * m;
        m_sprite->DrawTransform(t, &part, &place, colour);
        return true;
    });
}

void CGraphicD3D::DrawTextureFX(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source,
                                const float* scale, float angleX, float angleY, float angleZ) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureFX", graphics::kLineDrawTextureFX,
                [&] { DrawTransformed(x, y, texture, colour, source, scale, angleX, angleY, angleZ); });
}

void CGraphicD3D::DrawPartTexture(int x, int y, CTextureInterface* texture, int left, int top, int right, int bottom,
                                  D3DCOLOR colour, const float* scale) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawPartTexture", graphics::kLineDrawPartTexture, [&] {
        RECT source{left, top, right, bottom};
        DrawTransformed(x, y, texture, colour, &source, scale, 0.0f, 0.0f, 0.0f);
    });
}

void CGraphicD3D::DrawTextureNL_Trans(int x, int y, CTextureInterface* texture, float scaleX, float scaleY,
                                      float shear, D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureNL_Trans", graphics::kLineDrawTextureNL_Trans, [&] {
        sTexFrame_t* frame = FrameToDraw(texture);
        if (!frame || !frame->blocks || frame->columns == 0 || frame->rows == 0) return;
        // Every block is placed as if it had the first block's size; row r
        // ends where row r + 1 would start, so one row ends at the origin.
        const double w0 = frame->blocks[0].width, h0 = frame->blocks[0].height;
        const double x0 = static_cast<double>(OriginX(x, *frame)), y0 = static_cast<double>(OriginY(y, *frame));
        for (int r = 0; r < frame->rows; ++r) {
            for (int c = 0; c < frame->columns; ++c) {
                CTexBlock& block = frame->blocks[static_cast<size_t>(r) * frame->columns + c];
                IDirect3DTexture9* t = block.GetDeviceTexture(m_device);
                if (!t) continue;
                const D3DXMATRIX place(scaleX, shear, 0, 0,  //
                                       0, scaleY, 0, 0,      //
                                       0, 0, 1, 0,           //
                                       static_cast<float>(x0 + c * w0 * scaleX),
                                       static_cast<float>(y0 + (r - 1) * h0 * scaleY), 0, 1);
                const RECT extent = BlockExtent(block);
                m_sprite->DrawTransform(t, &extent, &place, colour);
            }
        }
    });
}

// ---- Panels ------------------------------------------------------------------------------------------

// The panels' pieces report through DrawTextureFX; their own guards only
// catch what the texture throws while the pieces are measured.
void CGraphicD3D::DrawTextureThreePart(int x, int y, CTextureInterface* texture, int count, int edge, int, int step,
                                       D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureThreePart", graphics::kLineDrawTextureThreePart, [&] {
        if (!FrameToDraw(texture)) return;
        const int ox = texture->GetOffsetX(), oy = texture->GetOffsetY();
        const int bottom = oy + texture->GetDrawHeight();
        const int yTop = y - oy;
        const int x0 = x - edge;
        RECT leftCap{ox, oy, edge, bottom};
        DrawTextureFX(x0, yTop, texture, colour, &leftCap, nullptr, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i) {
            RECT middle{edge, oy, edge + step, bottom};
            DrawTextureFX(x0 + i * step, yTop, texture, colour, &middle, nullptr, 0.0f, 0.0f, 0.0f);
        }
        RECT rightCap{edge + step, oy, ox + texture->GetDrawWidth(), bottom};
        DrawTextureFX(x0 + (count - 1) * step, yTop, texture, colour, &rightCap, nullptr, 0.0f, 0.0f, 0.0f);
    });
}

void CGraphicD3D::DrawTextureNinePart(int x, int y, CTextureInterface* texture, int columns, int rows, int edgeX,
                                      int edgeY, int stepX, int stepY, D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureNinePart", graphics::kLineDrawTextureNinePart, [&] {
        if (!FrameToDraw(texture)) return;
        const int ox = texture->GetOffsetX(), oy = texture->GetOffsetY();
        // Column and row cuts of the 3 x 3 pieces: kind 0 (first), 1 (repeated), 2 (last).
        const int xCuts[4] = {ox, edgeX + stepX, edgeX + 2 * stepX, ox + texture->GetDrawWidth()};
        const int yCuts[4] = {oy, edgeY + stepY, edgeY + 2 * stepY, oy + texture->GetDrawHeight()};
        auto kind = [](int index, int count) { return index == 0 ? 0 : index == count - 1 ? 2 : 1; };
        int y0 = oy + y - edgeY;
        for (int r = 0; r < rows; ++r) {
            const int rowKind = kind(r, rows);
            int x0 = ox + x - edgeX;
            for (int c = 0; c < columns; ++c) {
                const int columnKind = kind(c, columns);
                RECT piece{xCuts[columnKind], yCuts[rowKind], xCuts[columnKind + 1], yCuts[rowKind + 1]};
                DrawTextureFX(x0 - columnKind * stepX, y0 - rowKind * stepY, texture, colour, &piece, nullptr,
                              0.0f, 0.0f, 0.0f);
                x0 += stepX;
            }
            y0 += stepY;
        }
    });
}

// ---- Colour from one texture, alpha from another ------------------------------------------------------

void CGraphicD3D::DrawTextureTL(int x, int y, CTextureInterface* colourTexture, CTextureInterface* alphaTexture,
                                D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureTL", graphics::kLineDrawTextureTL, [&] {
        sTexFrame_t* colourFrame = FrameToDraw(colourTexture);
        sTexFrame_t* alphaFrame = FrameToDraw(alphaTexture);
        if (!colourFrame || !alphaFrame || !colourFrame->blocks || !alphaFrame->blocks) return;
        if (colourFrame->width != kPanelSide || alphaFrame->width != kPanelSide ||
            colourFrame->height != alphaFrame->height) {
            return;
        }
        if (m_threeBlendStages) {
            DrawTextureTLStages(x, y, *colourFrame, *alphaFrame, colour);
        } else {
            DrawTextureTLTile(x, y, *colourFrame, *alphaFrame, colour);
        }
    });
}

void CGraphicD3D::DrawTextureTLStages(int x, int y, sTexFrame_t& colourFrame, sTexFrame_t& alphaFrame,
                                      D3DCOLOR colour) {
    CTexBlock& colourBlock = colourFrame.blocks[0];
    IDirect3DTexture9* colourTex = colourBlock.GetDeviceTexture(m_device);
    IDirect3DTexture9* alphaTex = alphaFrame.blocks[0].GetDeviceTexture(m_device);
    if (!colourTex || !alphaTex) return;
    // Stage 1 keeps the colour stage 0 made and takes its alpha from the
    // alpha texture.
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    m_device->SetTexture(1, alphaTex);
    const RECT extent = BlockExtent(colourBlock);
    const D3DXVECTOR2 at(static_cast<float>(OriginX(x, alphaFrame)), static_cast<float>(OriginY(y, alphaFrame)));
    m_sprite->Draw(colourTex, &extent, nullptr, nullptr, 0.0f, &at, colour);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_device->SetTexture(1, nullptr);
}

void CGraphicD3D::DrawTextureTLTile(int x, int y, sTexFrame_t& colourFrame, sTexFrame_t& alphaFrame,
                                    D3DCOLOR colour) {
    if (!m_tileTexture) return;
    const CTexBlock& alphaBlock = alphaFrame.blocks[0];
    const CTexBlock& colourBlock = colourFrame.blocks[0];
    // The tile holds one 128-wide DXT3 picture: the alpha block must be DXT3,
    // the colour block DXT1, both 128 wide and equally tall; anything else
    // would be read past its data or past the tile buffer.
    if (alphaBlock.pixelFormat != kPixelDxt3 || colourBlock.pixelFormat != kPixelDxt1 ||
        alphaBlock.width != kPanelSide || colourBlock.width != kPanelSide || alphaBlock.height == 0 ||
        alphaBlock.height > kPanelSide || colourBlock.height != alphaBlock.height) {
        return;
    }
    const size_t alphaBytes = PixelDataSize(kPixelDxt3, alphaBlock.width, alphaBlock.height);
    uint8_t tile[kTileBytes];
    // BlockPixels inflates exactly alphaBytes (at most kTileBytes) into 'tile'.
    const uint8_t* alpha = BlockPixels(alphaBlock, tile);
    if (!alpha) return;
    if (alpha != tile) std::memcpy(tile, alpha, alphaBytes);
    std::memset(tile + alphaBytes, 0, kTileBytes - alphaBytes);
    const uint8_t* colours = BlockPixels(colourBlock, InflateScratch());
    if (!colours) return;
    const int blockRows = (alphaBlock.height + 3) / 4 * 4;
    OverlayColourBlocks(tile, colours, kPanelSide, blockRows);

    D3DLOCKED_RECT locked{};
    if (FAILED(m_tileTexture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits || locked.Pitch <= 0) return;
    ConvertPixels(m_dxt3Usable ? kPixelDxt3 : kPixelArgb4444, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
                  kPanelSide, kPixelDxt3, tile, kPanelSide, kPanelSide);
    m_tileTexture->UnlockRect(0);
    const RECT extent{0, 0, kPanelSide, alphaBlock.height};
    const D3DXVECTOR2 at(static_cast<float>(OriginX(x, alphaFrame)), static_cast<float>(OriginY(y, alphaFrame)));
    m_sprite->Draw(m_tileTexture, &extent, nullptr, nullptr, 0.0f, &at, colour);
}

// ---- A window of a large texture through a mask -----------------------------------------------------------

void CGraphicD3D::DrawTextureMM(int x, int y, CTextureInterface* source, const RECT* rect, CTextureInterface* mask,
                                D3DCOLOR colour) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::DrawTextureMM", graphics::kLineDrawTextureMM, [&] {
        if (!IsDrawing() || !source || !rect || !mask || !m_sprite || !m_maskTexture) return;
        sTexFrame_t* sourceFrame = source->GetFrameCount() > 0 ? source->GetFrame(0) : nullptr;
        sTexFrame_t* maskFrame = mask->GetFrameCount() > 0 ? mask->GetFrame(0) : nullptr;
        if (!sourceFrame || !maskFrame || maskFrame->width != kPanelSide || maskFrame->height != kPanelSide) return;
        // The composition holds at most 128 x 128 source pixels.
        RECT window = *rect;
        window.left = std::max(window.left, 0);
        window.top = std::max(window.top, 0);
        window.right = static_cast<int32_t>(std::min<int64_t>(window.right, int64_t{window.left} + kPanelSide));
        window.bottom = static_cast<int32_t>(std::min<int64_t>(window.bottom, int64_t{window.top} + kPanelSide));

        // Texture ids are 0 for textures made from files or pictures, so the
        // objects themselves and their block data decide whether the mask
        // texture still shows this composition.
        const uint8_t* maskData = maskFrame->blocks ? maskFrame->blocks[0].data : nullptr;
        sMaskComposition_t& held = m_maskComposition;
        const bool same = held.valid && held.source == source && held.sourceId == source->GetId() &&
                          held.sourceBlocks == sourceFrame->blocks && held.mask == mask &&
                          held.maskBlocks == maskFrame->blocks && held.maskData == maskData &&
                          std::memcmp(&held.rect, &window, sizeof window) == 0;
        if (!same) {
            held.valid = false;
            if (!ComposeMask(source, window, *maskFrame)) return;
            held = sMaskComposition_t{true,  source, source->GetId(), sourceFrame->blocks, window,
                                      mask,  maskFrame->blocks, maskData};
        }
        const D3DXVECTOR2 at(static_cast<float>(x), static_cast<float>(y));
        m_sprite->Draw(m_maskTexture, nullptr, nullptr, nullptr, 0.0f, &at, colour);
    });
}

bool CGraphicD3D::ComposeMask(CTextureInterface* source, const RECT& rect, sTexFrame_t& maskFrame) {
    if (!maskFrame.blocks || maskFrame.columns == 0 || maskFrame.rows == 0) return false;
    const CTexBlock& maskBlock = maskFrame.blocks[0];
    if (maskBlock.width == 0 || maskBlock.height == 0 || maskBlock.width > kPanelSide ||
        maskBlock.height > kPanelSide) {
        return false;
    }
    const uint8_t* maskPixels = BlockPixels(maskBlock, InflateScratch());
    if (!maskPixels) return false;
    uint16_t composed[kPanelSide * kPanelSide];
    std::memset(composed, 0, sizeof composed);
    // The mask in whatever format it was stored, as 4:4:4:4.
    if (!ConvertPixels(kPixelArgb4444, reinterpret_cast<uint8_t*>(composed), kPanelSide * 2, kPanelSide,
                       maskBlock.pixelFormat, maskPixels, maskBlock.width, maskBlock.height)) {
        return false;
    }

    sTexFrame_t* sourceFrame = source->GetFrame(0);
    uint16_t* pixels = BlockScratch4444();
    WalkBlocks(*sourceFrame, [&](CTexBlock& block, int64_t bx, int64_t by) {
        if (by >= rect.bottom) return false;
        if (bx >= rect.right || rect.left >= bx + block.width || rect.top >= by + block.height) return true;
        if (block.width > kLargestBlockSide || block.height > kLargestBlockSide) return true;
        const uint8_t* data = BlockPixels(block, InflateScratch());
        if (!data || !ConvertPixels(kPixelArgb4444, reinterpret_cast<uint8_t*>(pixels), block.width * 2,
                                    block.height, block.pixelFormat, data, block.width, block.height)) {
            return true;
        }
        // The mask keeps its alpha and takes the source's colour.
        const int64_t x0 = std::max<int64_t>(bx, rect.left), x1 = std::min<int64_t>(bx + block.width, rect.right);
        const int64_t y0 = std::max<int64_t>(by, rect.top), y1 = std::min<int64_t>(by + block.height, rect.bottom);
        for (int64_t sy = y0; sy < y1; ++sy) {
            const uint16_t* in = pixels + (sy - by) * block.width;
            uint16_t* out = composed + (sy - rect.top) * kPanelSide;
            for (int64_t sx = x0; sx < x1; ++sx) out[sx - rect.left] &= static_cast<uint16_t>(in[sx - bx] | 0xF000);
        }
        return true;
    });

    D3DLOCKED_RECT locked{};
    if (FAILED(m_maskTexture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits || locked.Pitch <= 0) return false;
    ConvertPixels(kPixelArgb4444, static_cast<uint8_t*>(locked.pBits), locked.Pitch, kPanelSide, kPixelArgb4444,
                  reinterpret_cast<const uint8_t*>(composed), kPanelSide, kPanelSide);
    m_maskTexture->UnlockRect(0);
    return true;
}
