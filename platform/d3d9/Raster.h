// The rasteriser of the software device. A draw call resolves the device
// states once into a DrawContext (sampling, stage combining, alpha test and
// blending become function pointers and constants); triangles are then cut
// into spans of pixels that go through those functions a span at a time.
//
// Conventions: pixel (x, y) has its centre on the whole coordinates (x, y);
// a pixel is covered when its centre lies inside the triangle, or on a left
// or top edge (the top-left rule). Vertex positions are snapped to 1/256
// pixel; coverage is then decided with exact integer arithmetic, so
// triangles sharing an edge never both draw, or both miss, a pixel on it.
#pragma once

#include <cstdint>

#include "platform/d3d9/Internal.h"

namespace platform::d3d9 {

struct RasterVertex {
    float x, y;
    uint32_t color;
    float u, v;
};

struct Texture2D {
    const uint32_t* texels = nullptr;  // ARGB8888, width per row; null: opaque white
    int width = 0;
    int height = 0;
    SurfaceData* surface = nullptr;
};

using SampleFn = void (*)(const Texture2D& texture, int64_t u, int64_t v, int64_t du, int64_t dv, uint32_t* out,
                          int count);
using BlendFn = void (*)(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int count, uint32_t orMask);

// The per-pixel loops of one instruction set (RasterKernels.h); both sets
// compute the same pixels.
struct RowKernels {
    BlendFn blendAlpha = nullptr;                             // source alpha / inverse source alpha
    BlendFn (*blendFactors)(uint32_t sf, uint32_t df) = nullptr;  // any other enabled pair
    void (*premultipliedOver)(uint32_t* dst, const uint32_t* src, int count, uint32_t orMask) = nullptr;
    void (*modulateRow)(uint32_t* out, const uint32_t* texels, int count, uint32_t modulator) = nullptr;
    void (*modulateRows)(uint32_t* out, const uint32_t* a, const uint32_t* b, int count) = nullptr;
};

// The AVX2 set (RasterAvx2.cpp); only called on processors that have AVX2.
const RowKernels& Avx2Kernels();

struct StageSetup {
    uint32_t colorOp = D3DTOP_DISABLE;
    uint32_t colorArg1 = D3DTA_TEXTURE;
    uint32_t colorArg2 = D3DTA_CURRENT;
    uint32_t alphaOp = D3DTOP_DISABLE;
    uint32_t alphaArg1 = D3DTA_TEXTURE;
    uint32_t alphaArg2 = D3DTA_CURRENT;
    bool usesTexture = false;
    Texture2D texture;
    SampleFn sampleMag = nullptr;  // when texels per pixel <= 1
    SampleFn sampleMin = nullptr;
    SampleFn sample = nullptr;     // chosen per triangle
};

struct DrawContext {
    // Render target.
    SurfaceData* target = nullptr;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    bool target565 = false;
    uint32_t orMask = 0;  // 0xFF000000 on X8R8G8B8 targets
    bool dither = false;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // viewport, exclusive ends

    int stages = 0;  // active texture stages, 0..2
    StageSetup stage[2];
    uint32_t textureFactor = 0xFFFFFFFFu;
    bool needUV = false;

    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;
    BlendFn blend = nullptr;
    const RowKernels* kernels = nullptr;  // of the rasteriser path in force

    DrawStats* stats = nullptr;
};

// Resolves the device's states for a draw. `stage0` overrides the stage-0
// texture binding when `overrideStage0` is set (the sprite entries). Answers
// false when nothing can be drawn (no render target, empty viewport).
bool PrepareDraw(DeviceState& state, bool overrideStage0, IDirect3DTexture9* stage0, DrawContext& context);

void DrawTriangle(DrawContext& context, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);

// Copies the texels of `source` (inside the stage-0 texture) to the pixels
// starting at (x, y), one texel per pixel, through the stage combining, alpha
// test and blending of `context`, with a flat vertex colour. The caller
// checks that this equals drawing the quad (no stage-1 texture).
void DrawBlit(DrawContext& context, const RECT& source, int x, int y, uint32_t color);

// Fills rectangles of a surface with a colour (no blending), clipped to `clip`.
void FillRect(SurfaceData& surface, const RECT& rect, uint32_t argb);

// Converts a row of ARGB pixels to R5G6B5.
void StoreRow565(uint16_t* dst, const uint32_t* src, int count, bool dither, int x, int y);

}  // namespace platform::d3d9
