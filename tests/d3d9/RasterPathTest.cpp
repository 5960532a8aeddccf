// The SSE2 and AVX2 rasteriser paths draw the same pixels: one scene with
// every blend pair, the sprite blits (plain, premultiplied, modulated,
// clipped), transformed quads, Gouraud and textured triangles and the alpha
// test, drawn under each path into an X8R8G8B8 back buffer and an A8R8G8B8
// render-target texture, compared pixel for pixel.
#include <cmath>
#include <vector>

#include "D3D9TestSupport.h"

using namespace d3d9test;
using namespace platform::d3d9;

namespace {

// Puts the path back whatever the test does.
class PathGuard {
public:
    PathGuard() : m_saved(GetRasterPath()) {}
    ~PathGuard() { SetRasterPath(m_saved); }

private:
    RasterPath m_saved;
};

// Pixels with every kind of alpha: runs of clear, opaque and translucent
// texels of odd lengths, so that every loop meets its tails.
std::vector<uint32_t> Texels(int width, int height, uint32_t seed) {
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int band = (x + 3 * y) % 23;
            const uint32_t alpha = band < 5 ? 0 : band < 13 ? 255 : (seed >> 24);
            out.push_back(alpha << 24 | (seed & 0x00FFFFFFu));
        }
    return out;
}

class RasterPathTest : public DeviceTest {
protected:
    static constexpr int kWidth = 97;
    static constexpr int kHeight = 61;

    // The blend pairs of every render mode, then every pair of the factors.
    std::vector<std::pair<uint32_t, uint32_t>> BlendPairs() {
        std::vector<std::pair<uint32_t, uint32_t>> pairs = {
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
            {D3DBLEND_ONE, D3DBLEND_ONE},              {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {D3DBLEND_ONE, D3DBLEND_ZERO},
            {D3DBLEND_ZERO, D3DBLEND_SRCALPHA},        {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA}};
        for (uint32_t s = D3DBLEND_ZERO; s <= D3DBLEND_INVDESTCOLOR; ++s)
            for (uint32_t d = D3DBLEND_ZERO; d <= D3DBLEND_INVDESTCOLOR; ++d) pairs.emplace_back(s, d);
        return pairs;
    }

    void Background() {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        const std::vector<D3D9ScreenVertex> v = {{-1, -1, 0.5f, 1, 0x80FF2000u, 0, 0},
                                                 {kWidth + 1.0f, -1, 0.5f, 1, 0x2000FF40u, 0, 0},
                                                 {-1, kHeight + 1.0f, 0.5f, 1, 0xF01020FFu, 0, 0},
                                                 {kWidth + 1.0f, kHeight + 1.0f, 0.5f, 1, 0x40FFFFFFu, 0, 0}};
        device->SetTexture(0, nullptr);
        device->SetFVF(kFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v.data(), sizeof(D3D9ScreenVertex));
    }

    void Scene(IDirect3DTexture9* argb, IDirect3DTexture9* a4) {
        Background();
        int step = 0;
        for (const auto& [source, destination] : BlendPairs()) {
            SetBlend(source, destination);
            IDirect3DTexture9* texture = step % 2 ? a4 : argb;
            const float x = static_cast<float>(step * 7 % (kWidth + 20) - 15);
            const float y = static_cast<float>(step * 5 % (kHeight + 16) - 12);
            const D3DCOLOR colour = step % 3 == 0 ? 0xFFFFFFFFu : 0xC080FF40u;
            device->DrawSpriteQuad(texture, nullptr, D3D9SpriteTransform{1, 0, 0, 1, x, y}, colour);
            const RECT part{3, 2, 30, 19};
            device->DrawSpriteQuad(texture, &part, D3D9SpriteTransform{1, 0, 0, 1, y + 30, x / 2}, 0xFFFFFFFFu);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, step % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            const float c = 1.3f * std::cos(0.1f * step), s = 1.3f * std::sin(0.1f * step);
            device->DrawSpriteQuad(texture, nullptr, D3D9SpriteTransform{c, s, -s, c, x + 20, y + 10}, colour);
            ++step;
        }
        // Gouraud colour times the texture: two arrays modulated.
        SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        device->SetTexture(0, argb);
        DrawQuad(5, 4, 90, 57, 0x90FFFFFFu, 0, 0, 1.7f, 1.3f);
        const std::vector<D3D9ScreenVertex> v = {{2, 50, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                                 {95, 30, 0.5f, 1, 0x80FF0000u, 1, 0},
                                                 {40, 3, 0.5f, 1, 0x200000FFu, 0, 1}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), sizeof(D3D9ScreenVertex));
        // The alpha test leaves gaps in the spans.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, 0x60);
        device->DrawSpriteQuad(a4, nullptr, D3D9SpriteTransform{1, 0, 0, 1, 33, 21}, 0xFFFFFFFFu);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device->SetTexture(0, nullptr);
    }

    // The scene drawn under `path` into the back buffer and into a
    // render-target texture, read back one after the other.
    std::vector<uint32_t> Draw(RasterPath path) {
        EXPECT_TRUE(SetRasterPath(path));
        ReplaceDevice(kWidth, kHeight, D3DFMT_X8R8G8B8);
        IDirect3DTexture9* argb = MakeTexture(41, 37, D3DFMT_A8R8G8B8, Texels(41, 37, 1));
        IDirect3DTexture9* a4 = MakeTexture(35, 29, D3DFMT_A4R4G4B4, Texels(35, 29, 2));
        IDirect3DTexture9* target = nullptr;
        device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                              nullptr);
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* targetSurface = nullptr;
        device->GetRenderTarget(0, &backBuffer);
        target->GetSurfaceLevel(0, &targetSurface);
        Scene(argb, a4);
        std::vector<uint32_t> pixels = ReadSurface(backBuffer);
        device->SetRenderTarget(0, targetSurface);
        Scene(argb, a4);
        const std::vector<uint32_t> second = ReadSurface(targetSurface);
        pixels.insert(pixels.end(), second.begin(), second.end());
        device->SetRenderTarget(0, backBuffer);
        for (IUnknown9* object : std::initializer_list<IUnknown9*>{targetSurface, backBuffer, target, a4, argb})
            object->Release();
        return pixels;
    }
};

TEST_F(RasterPathTest, Avx2DrawsWhatSse2Draws) {
    PathGuard guard;
    const std::vector<uint32_t> sse2 = Draw(RasterPath::Sse2);
    ASSERT_EQ(sse2.size(), static_cast<size_t>(2 * kWidth * kHeight));
    // The scene is not one colour: the comparison below means something.
    size_t differing = 0;
    for (uint32_t p : sse2) differing += p != sse2[0];
    EXPECT_GT(differing, sse2.size() / 2);
    if (!HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    const std::vector<uint32_t> avx2 = Draw(RasterPath::Avx2);
    ASSERT_EQ(avx2.size(), sse2.size());
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < sse2.size(); ++i)
        if (sse2[i] != avx2[i] && mismatches++ == 0) first = i;
    EXPECT_EQ(mismatches, 0u) << "first at pixel " << first % kWidth << "," << first / kWidth;
}

TEST_F(RasterPathTest, PathSwitchesOnlyToWhatTheProcessorHas) {
    PathGuard guard;
    EXPECT_TRUE(SetRasterPath(RasterPath::Sse2));
    EXPECT_EQ(GetRasterPath(), RasterPath::Sse2);
    EXPECT_EQ(SetRasterPath(RasterPath::Avx2), HasAvx2());
    EXPECT_EQ(GetRasterPath(), HasAvx2() ? RasterPath::Avx2 : RasterPath::Sse2);
}

}  // namespace
