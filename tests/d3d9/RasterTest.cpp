// The rasteriser on real pixels: fill rule, blending, sampling, texture
// stages, alpha test, render targets and viewports, the sprite entries.
#include <cmath>
#include <cstring>
#include <vector>

#include "D3D9TestSupport.h"

using namespace d3d9test;
using namespace platform::d3d9;

namespace {

// Packs four channels, alpha in the top byte and blue in the lowest, so Argb(0x80, 0x80, 0x40,
// 0xFF) gives 0x808040FF. Each argument must stay within 0..255, because a larger value would run
// into the neighbouring byte.
uint32_t Argb(int a, int r, int g, int b) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Sets the FVF before every draw so that the stride and layout match D3D9ScreenVertex, then draws
// v.size() / 3 triangles. Any one or two leftover vertices are left out of the count. The HRESULT
// is returned so that callers can assert D3D_OK.
HRESULT DrawTriangles(IDirect3DDevice9* device, const std::vector<D3D9ScreenVertex>& v) {
    device->SetFVF(kFvf);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(v.size() / 3), v.data(),
                                   sizeof(D3D9ScreenVertex));
}

// Builds a screen-space vertex with z 0.5, rhw 1 and zero texture coordinates. The default colour
// 0xFF404040 matters for the ONE/ONE tests: one draw over black leaves 0x40 in each channel, and a
// second draw over the same pixel leaves 0x80.
D3D9ScreenVertex V(float x, float y, D3DCOLOR c = 0xFF404040u) { return D3D9ScreenVertex{x, y, 0.5f, 1.0f, c, 0, 0}; }

// ---- Fill rule -----------------------------------------------------------------------

TEST_F(DeviceTest, SharedEdgesDrawEveryPixelExactlyOnce) {
    // Uses a 64 x 64 target so that the whole fan, which reaches x 61.25 and y 62, lies on it.
    ReplaceDevice(64, 64, D3DFMT_X8R8G8B8);
    ClearTo(0xFF000000);
    SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);  // overdraw shows as a brighter pixel
    // A fan of triangles around an off-grid centre, with some vertices exactly
    // on pixel centres and some on half pixels, covering a quadrilateral.
    const float cx = 30.3f, cy = 27.6f;
    // These points are listed clockwise on screen, with y pointing down. Some sit on whole
    // coordinates and some on halves or quarters. Because pixel centres fall on whole coordinates
    // here, the rim edges cut through centres as well as between them.
    const float rim[][2] = {{3.0f, 2.5f}, {40.0f, 1.0f}, {61.25f, 20.0f}, {59.5f, 60.5f},
                            {31.0f, 62.0f}, {2.0f, 44.75f}};
    std::vector<D3D9ScreenVertex> v;
    // Each triangle is the centre, rim[i] and rim[j]. When i is 5, j wraps to 0 and closes the
    // fan, so every inner edge is shared by exactly two triangles.
    for (int i = 0; i < 6; ++i) {
        int j = (i + 1) % 6;
        v.push_back(V(cx, cy));
        v.push_back(V(rim[i][0], rim[i][1]));
        v.push_back(V(rim[j][0], rim[j][1]));
    }
    ASSERT_EQ(DrawTriangles(device, v), D3D_OK);
    int drawnTwice = 0, missed = 0;
    // Counts a pixel as one that must be drawn only when it lies inside every edge by more than
    // 0.01. Centres that lie on the rim, where the fill rule may rightly leave a pixel out, are
    // never counted as missed.
    auto inside = [&](float px, float py) {
        // Strictly inside the rim polygon (convex, clockwise on screen).
        for (int i = 0; i < 6; ++i) {
            int j = (i + 1) % 6;
            float ex = rim[j][0] - rim[i][0], ey = rim[j][1] - rim[i][1];
            // Gives the cross product of the edge with the vector to the point. For this winding
            // it is positive on the inner side. For the first edge and pixel (30, 27) it is 37 *
            // 24.5 + 1.5 * 27 = 947.
            float cross = ex * (py - rim[i][1]) - ey * (px - rim[i][0]);
            if (cross <= 0.01f) return false;
        }
        return true;
    };
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Only the blue byte is checked. A single draw leaves 0x40 there, so any larger value
            // shows that two triangles both covered the pixel.
            uint32_t p = Pixel(x, y) & 0xFF;
            if (p > 0x40) ++drawnTwice;
            // A pixel strictly inside the polygon that is still black means a gap along a shared
            // edge.
            if (inside(static_cast<float>(x), static_cast<float>(y)) && p == 0) ++missed;
        }
    EXPECT_EQ(drawnTwice, 0);
    EXPECT_EQ(missed, 0);
}

TEST_F(DeviceTest, TopLeftRuleOnPixelCentres) {
    ClearTo(0xFF000000);
    // With additive blending, a pixel that is drawn twice would read 0x808080 instead of 0x404040.
    SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    // Rectangle with its edges exactly on pixel centres 2 and 6: the left and
    // top edges are drawn, the right and bottom edges are not.
    std::vector<D3D9ScreenVertex> v = {V(2, 2), V(6, 2), V(2, 6), V(2, 6), V(6, 2), V(6, 6)};
    // Draws two triangles that share the diagonal from (6, 2) to (2, 6). The diagonal pixels must
    // be drawn once, not twice.
    ASSERT_EQ(DrawTriangles(device, v), D3D_OK);
    // The expected pixels are columns and rows 2 to 5. The centres at coordinate 2 lie on the left
    // and top edges and are drawn. Those at coordinate 6 lie on the right and bottom edges and are
    // not.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(Pixel(x, y), in ? 0xFF404040u : 0xFF000000u) << x << "," << y;
        }
    // Adjacent rectangles sharing the vertical edge x = 6.
    std::vector<D3D9ScreenVertex> w = {V(6, 2), V(9, 2), V(6, 6), V(6, 6), V(9, 2), V(9, 6)};
    // Column 6 is now drawn once, by the left edge of the second rectangle. Row 3 must read
    // 0x404040 from x 2 to 8 with no brighter pixel where the two rectangles meet.
    ASSERT_EQ(DrawTriangles(device, w), D3D_OK);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 3), x >= 2 && x < 9 ? 0xFF404040u : 0xFF000000u) << x;
}

TEST_F(DeviceTest, DegenerateAndOffTargetTrianglesDrawNothing) {
    ClearTo(0xFF000000);
    // The first triangle is collinear and has zero area. The second lies wholly at negative
    // coordinates. The third has NaN x at every vertex.
    std::vector<D3D9ScreenVertex> v = {V(1, 1),   V(10, 10), V(20, 20), V(-50, -50), V(-10, -50), V(-50, -10),
                                       V(NAN, 3), V(NAN, 9), V(NAN, 20)};
    ASSERT_EQ(DrawTriangles(device, v), D3D_OK);
    // Every pixel of the current target must still be the clear colour.
    for (uint32_t p : ReadSurface(CurrentRenderTarget(device))) ASSERT_EQ(p, 0xFF000000u);
    // Huge coordinates are clamped to a guard band and still drawn sensibly.
    std::vector<D3D9ScreenVertex> huge = {V(-1e30f, -1e30f), V(1e30f, -1e30f), V(1e30f, 1e30f)};
    // The triangle covers the half of the plane where x is greater than y. Pixel (20, 1) is inside
    // it and pixel (1, 20) is outside.
    ASSERT_EQ(DrawTriangles(device, huge), D3D_OK);
    EXPECT_EQ(Pixel(20, 1), 0xFF404040u);
    EXPECT_EQ(Pixel(1, 20), 0xFF000000u);
    // A sliver with enormous colour and texture gradients, textured and wrapped.
    IDirect3DTexture9* t = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {1, 2, 3, 4});
    device->SetTexture(0, t);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // This sliver has a near-zero-height edge, texture coordinates of plus or minus 1e20 and 3e38,
    // and a NaN v. The only expectation is that the draw returns D3D_OK.
    std::vector<D3D9ScreenVertex> sliver = {{0, 0, 0.5f, 1, 0xFF000000u, -1e20f, 1e20f},
                                            {31, 0.004f, 0.5f, 1, 0xFFFFFFFFu, 1e20f, -1e20f},
                                            {0, 31, 0.5f, 1, 0x00FF00FFu, 3e38f, NAN}};
    ASSERT_EQ(DrawTriangles(device, sliver), D3D_OK);
    device->SetTexture(0, nullptr);
    t->Release();
    // Counts whose vertex count would overflow are refused.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x55555556u, v.data(), sizeof(D3D9ScreenVertex)),
              D3DERR_INVALIDCALL);
}

// ---- Blending --------------------------------------------------------------------------

TEST_F(DeviceTest, BlendFactorTable) {
    // Holds one source and destination blend factor pair.
    struct Case {
        uint32_t source, destination;
    };
    // Every pair of the six factors the effects use (the cloud fog shaping
    // needs pairs no render mode names).
    const uint32_t factors[] = {D3DBLEND_ZERO,     D3DBLEND_ONE,         D3DBLEND_SRCCOLOR,
                                D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
    // Builds all 36 ordered pairs of the six factors.
    std::vector<Case> cases;
    for (uint32_t source : factors)
        for (uint32_t destination : factors) cases.push_back({source, destination});
    // The source alpha is 0x60 (96). With SRCALPHA/INVSRCALPHA, red is expected at 192 * 96 / 255
    // + 128 * 159 / 255 = 152.09, which rounds to 0x98.
    const uint32_t src = Argb(0x60, 0xC0, 0x30, 0xFF), dst = Argb(0xA0, 0x80, 0xF0, 0x10);
    // A reference model of one channel's factor, built from the source channel and the source
    // alpha. The default branch stands for INVSRCALPHA, the only factor in the list that no case
    // names.
    auto factor = [](uint32_t f, int sc, int sa) {
        switch (f) {
        case D3DBLEND_ZERO: return 0.0;
        case D3DBLEND_ONE: return 1.0;
        case D3DBLEND_SRCCOLOR: return sc / 255.0;
        case D3DBLEND_INVSRCCOLOR: return 1 - sc / 255.0;
        case D3DBLEND_SRCALPHA: return sa / 255.0;
        default: return 1 - sa / 255.0;
        }
    };
    // Into an A8R8G8B8 render target so that alpha blends too.
    IDirect3DTexture9* rt = nullptr;
    // An 8 x 8 A8R8G8B8 texture target, so that the blended alpha byte can be read back.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    for (const Case& c : cases) {
        // Blending is turned off while the target is reset to dst. SetBlend turns it back on with
        // the pair under test.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        ClearTo(dst);
        SetBlend(c.source, c.destination);
        // Seven pixels a row: vector and single-pixel code; alpha test on the
        // last row (masked blending) with a reference every pixel passes.
        ASSERT_EQ(DrawQuad(0, 0, 7, 3, src), D3D_OK);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        ASSERT_EQ(DrawQuad(0, 3, 7, 4, src), D3D_OK);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        // Builds the expected value channel by channel, from 0 (blue) to 3 (alpha). Each channel
        // is rounded and clamped at 255, so ONE/ONE green gives 0x30 + 0xF0 = 0x120, which clamps
        // to 0xFF.
        uint32_t expected = 0;
        for (int ch = 0; ch < 4; ++ch) {
            int sc = Channel(src, ch), dc = Channel(dst, ch), sa = Channel(src, 3);
            double v = sc * factor(c.source, sc, sa) + dc * factor(c.destination, sc, sa);
            expected |= static_cast<uint32_t>(std::min(255.0, std::round(v))) << (8 * ch);
        }
        // Row 1 comes from the plain quad and row 3 from the alpha-tested quad. Both must match
        // the model within one step per channel.
        for (int x = 0; x < 7; ++x)
            for (int y : {1, 3})
                EXPECT_TRUE(Near(Pixel(x, y), expected, 1)) << c.source << "/" << c.destination << " at " << x
                                                             << ": " << std::hex << Pixel(x, y) << " vs " << expected;
        // Pixel (7, 5) lies outside both quads and must keep the cleared destination exactly.
        EXPECT_EQ(Pixel(7, 5), dst);
    }
    // Puts the back buffer back before the texture target is released.
    device->SetRenderTarget(0, CurrentBackBuffer(device));
    surface->Release();
    rt->Release();
}

TEST_F(DeviceTest, X8TargetsKeepOpaqueAlphaAndBlendingDisabledCopies) {
    // Clears with alpha 0. An X8 target must still read back alpha 0xFF.
    ClearTo(0x00123456);
    EXPECT_EQ(Pixel(0, 0), 0xFF123456u);
    // Blending is off here, so the colour is copied and its 0x20 alpha is ignored.
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, 0x20ABCDEF), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFFABCDEFu);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, 0x00000000), D3D_OK);  // fully transparent changes nothing
    EXPECT_EQ(Pixel(0, 0), 0xFFABCDEFu);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, 0xFF010203), D3D_OK);  // opaque replaces
    EXPECT_EQ(Pixel(1, 1), 0xFF010203u);
}

// ---- Sampling ------------------------------------------------------------------------------

struct SampleCase {
    // The filter and address mode set on sampler 0 for U.
    uint32_t filter, address;
    // The column in the 8-pixel row that is checked.
    int pixel;
    // The texel colour expected at that column.
    uint32_t expected;
};

// A 4 x 1 texture drawn over 8 pixels with u running from 0 to 2. Each pixel then lands on a texel
// centre: pixel 5 is at 5.5, which wraps to green and clamps to white. Pixel 6 wraps to blue, and
// pixel 3 is white either way.
TEST_F(DeviceTest, PointAndBilinearSamplingAtTexelBoundaries) {
    // Four texels in a row: red, green, blue, white.
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    IDirect3DTexture9* t = MakeTexture(4, 1, D3DFMT_A8R8G8B8, {red, green, blue, white});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    // Eight pixels showing u from 0 to 2 (two repeats): pixel i samples at
    // texel coordinate i + 0.5, the centre of texel i (wrapped or clamped).
    const SampleCase cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 5, green},  {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 5, white},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 6, blue},  {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 6, white},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 3, white}, {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 3, white},
    };
    for (const SampleCase& c : cases) {
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        ClearTo(0);
        // The quad spans x 0..8 and y 0..1 with texture coordinates from (0, 0) to (2, 1).
        ASSERT_EQ(DrawQuad(0, 0, 8, 1, 0xFFFFFFFF, 0, 0, 2, 1), D3D_OK);
        EXPECT_EQ(Pixel(c.pixel, 0), c.expected) << c.filter << " " << c.address << " " << c.pixel;
    }
    // Across the texture's left edge: u from -0.25 to 0.75, so pixel i
    // samples texel coordinate (i + 0.5) / 2 - 1, measured from texel centres
    // -1.5 + (i + 0.5) / 2. Wrapping mixes in texels 2 and 3, clamping holds
    // texel 0.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    ClearTo(0);
    // The same strip with u from -0.25 to 0.75 straddles the left edge of the texture.
    ASSERT_EQ(DrawQuad(0, 0, 8, 1, 0xFFFFFFFF, -0.25f, 0, 0.75f, 1), D3D_OK);
    // Pixel 0: -1.25, a quarter of texel -2 (blue) and three quarters of texel -1 (white).
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(255, 191, 191, 255), 2)) << std::hex << Pixel(0, 0);
    // Pixel 2: -0.25, a quarter of texel -1 (white) and three quarters of texel 0 (red).
    EXPECT_TRUE(Near(Pixel(2, 0), Argb(255, 255, 64, 64), 2)) << std::hex << Pixel(2, 0);
    // Pixel 3: 0.25, three quarters of red and a quarter of green.
    EXPECT_TRUE(Near(Pixel(3, 0), Argb(255, 191, 64, 0), 2)) << std::hex << Pixel(3, 0);
    // With clamping, samples left of texel 0's centre take texel 0 alone, so pixels 0 and 2 are
    // pure red.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    ClearTo(0);
    ASSERT_EQ(DrawQuad(0, 0, 8, 1, 0xFFFFFFFF, -0.25f, 0, 0.75f, 1), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), red);
    EXPECT_EQ(Pixel(2, 0), red);
    device->SetTexture(0, nullptr);
    t->Release();
}

// A 2 x 2 texture drawn over 4 x 4 pixels with uv from 0 to 2. Each pixel lands on a texel centre,
// one texel coordinate per pixel. Pixel (2, 0) sits at 2.5, which wraps to column 0. Pixel (2, 3)
// sits at 3.5 in v, which clamps to row 1.
TEST_F(DeviceTest, AddressModesPerAxis) {
    std::vector<uint32_t> px = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // 2 x 2
    IDirect3DTexture9* t = MakeTexture(2, 2, D3DFMT_X8R8G8B8, px);
    device->SetTexture(0, t);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    ClearTo(0);
    ASSERT_EQ(DrawQuad(0, 0, 4, 4, 0xFFFFFFFF, 0, 0, 2, 2), D3D_OK);
    // Columns repeat; rows 2 and 3 clamp to texel row 1.
    EXPECT_EQ(Pixel(2, 0), px[0]);
    EXPECT_EQ(Pixel(3, 0), px[1]);
    EXPECT_EQ(Pixel(2, 3), px[2]);
    EXPECT_EQ(Pixel(3, 2), px[3]);
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DeviceTest, A4R4G4B4AndR5G6B5ExpandExactly) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // 512 bytes is 16 x 16 texels of two bytes each, all set to 0xFFFF, so every texel starts
    // opaque white.
    std::memset(locked.pBits, 0xFF, 512);
    // The second texel holds nibbles A 8, R A, G 5 and B C. Each nibble expands to n * 17, so the
    // texel reads back as 0x88AA55CC.
    static_cast<uint16_t*>(locked.pBits)[1] = 0x8A5C;
    t->UnlockRect(0);
    EXPECT_EQ(ReadPixel(t->Level0(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ReadPixel(t->Level0(), 1, 0), 0x88AA55CCu);
    // Sampled: a white texture modulated by the colour gives the colour.
    device->SetTexture(0, t);
    ClearTo(0);
    // Texel (5, 5) is still white, so modulating by it gives back the vertex colour unchanged.
    ASSERT_EQ(DrawQuad(0, 0, 16, 16, 0xFF336699, 0, 0, 1, 1), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), 0xFF336699u);
    device->SetTexture(0, nullptr);
    t->Release();
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 1, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
    ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
    static_cast<uint16_t*>(locked.pBits)[0] = 0xFFFF;
    // Red is 16 of 31, green 33 of 63 and blue 1 of 31. With the top bits replicated into the low
    // bits, these give 128 | 4 = 0x84, 132 | 2 = 0x86 and 8.
    static_cast<uint16_t*>(locked.pBits)[1] = (0x10 << 11) | (0x21 << 5) | 0x01;
    s->UnlockRect();
    EXPECT_EQ(ReadPixel(s, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ReadPixel(s, 1, 0), Argb(255, 0x84, 0x86, 0x08));
    s->Release();
}

TEST_F(DeviceTest, Dxt3SamplesFourColoursWithExplicitAlpha) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    uint8_t* b = static_cast<uint8_t*>(locked.pBits);
    // Alpha: pixel i gets i (4 bits). Colours: c0 white, c1 black; c0 <= c1 is
    // not a three-colour block in DXT3. Indices: row 0 -> 0,1,2,3.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>((2 * i) | ((2 * i + 1) << 4));
    b[8] = 0x00; b[9] = 0x00;    // c0 black
    b[10] = 0xFF; b[11] = 0xFF;  // c1 white (c0 < c1, still four colours)
    // 0xE4 is 11 10 01 00 in binary, read from the low bits up as indices 0, 1, 2 and 3. Index 2
    // gives 0x55 and index 3 gives 0xAA. Rows 1 to 3 use index 0.
    b[12] = 0xE4; b[13] = b[14] = b[15] = 0;  // row 0 indices 0, 1, 2, 3
    t->UnlockRect(0);
    EXPECT_EQ(ReadPixel(t->Level0(), 0, 0), 0x00000000u);
    EXPECT_EQ(ReadPixel(t->Level0(), 1, 0), 0x11FFFFFFu);
    EXPECT_EQ(ReadPixel(t->Level0(), 2, 0), 0x22555555u);  // 2/3 c0 + 1/3 c1
    EXPECT_EQ(ReadPixel(t->Level0(), 3, 0), 0x33AAAAAAu);
    EXPECT_EQ(ReadPixel(t->Level0(), 3, 3), 0xFF000000u);
    // Drawn with a copy blend the texel comes through unchanged.
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* s = nullptr;
    rt->GetSurfaceLevel(0, &s);
    device->SetRenderTarget(0, s);
    device->SetTexture(0, t);
    ASSERT_EQ(DrawQuad(0, 0, 4, 4, 0xFFFFFFFF), D3D_OK);
    // The whole target must equal the decoded texture, alpha included.
    EXPECT_EQ(ReadTexture(rt), ReadTexture(t));
    device->SetRenderTarget(0, CurrentBackBuffer(device));
    device->SetTexture(0, nullptr);
    s->Release();
    rt->Release();
    t->Release();
}

// ---- Texture stages --------------------------------------------------------------------------

TEST_F(DeviceTest, StageCombinations) {
    // Modulate gives alpha 0x80, red 0x80, green 0x40 * 0x80 / 255 = 0x20 and blue 0xFF * 0 = 0.
    const uint32_t texel = Argb(0x80, 0x80, 0x40, 0xFF), diffuse = Argb(0xFF, 0xFF, 0x80, 0x00);
    IDirect3DTexture9* t = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {texel});
    // name labels a failure. bind chooses whether stage 0 gets the texture or nothing.
    struct Case {
        const char* name;
        uint32_t colorOp, alphaOp;
        bool bind;
        uint32_t expected;
    } cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTOP_MODULATE, true, Argb(0x80, 0x80, 0x20, 0x00)},
        {"select texture", D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, true, texel},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, true, diffuse},
        {"disabled stage 0", D3DTOP_DISABLE, D3DTOP_DISABLE, true, diffuse},
        {"unbound texture is white", D3DTOP_MODULATE, D3DTOP_MODULATE, false, diffuse},
        {"alpha disabled keeps current", D3DTOP_SELECTARG1, D3DTOP_DISABLE, true, Argb(0xFF, 0x80, 0x40, 0xFF)},
    };
    // An A8R8G8B8 target, so that the stage alpha results stay visible.
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* s = nullptr;
    rt->GetSurfaceLevel(0, &s);
    device->SetRenderTarget(0, s);
    for (const Case& c : cases) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device->SetTexture(0, c.bind ? t : nullptr);
        ClearTo(0);
        ASSERT_EQ(DrawQuad(0, 0, 2, 2, diffuse), D3D_OK);
        EXPECT_TRUE(Near(Pixel(0, 0), c.expected, 1)) << c.name << ": " << std::hex << Pixel(0, 0);
    }
    // Stage 1: alpha from its texture, colour from stage 0; a disabled stage 1
    // also disables stage 2.
    IDirect3DTexture9* alpha = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {Argb(0x40, 0, 0, 0)});
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTexture(0, t);
    device->SetTexture(1, alpha);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Stage 1 passes on stage 0's modulated colour (0x80, 0x20, 0x00) and replaces the alpha with
    // its own texture's 0x40.
    ClearTo(0);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, diffuse), D3D_OK);
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0x40, 0x80, 0x20, 0x00), 1)) << std::hex << Pixel(0, 0);
    // Stage 2 is set to select diffuse. It must be ignored because stage 1 is disabled, so the
    // result is stage 0's output alone, with alpha 0x80.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ClearTo(0);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, diffuse), D3D_OK);
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0x80, 0x80, 0x20, 0x00), 1)) << std::hex << Pixel(0, 0);
    device->SetRenderTarget(0, CurrentBackBuffer(device));
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    s->Release();
    rt->Release();
    alpha->Release();
    t->Release();
}

TEST_F(DeviceTest, GouraudColourIsInterpolated) {
    // Edges at -0.5 and 63.5 sit halfway between pixel centres, so pixel x samples red at (x +
    // 0.5) / 64 of the way from 0 to 255. Pixel 63 expects 253.
    ReplaceDevice(64, 8, D3DFMT_X8R8G8B8);
    ClearTo(0);
    D3D9ScreenVertex v[4] = {
        {-0.5f, -0.5f, 0.5f, 1, 0xFF000000u, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 0xFFFF0000u, 0, 0},
        {-0.5f, 7.5f, 0.5f, 1, 0xFF000000u, 0, 0},  {63.5f, 7.5f, 0.5f, 1, 0xFFFF0000u, 0, 0},
    };
    device->SetFVF(kFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(D3D9ScreenVertex)), D3D_OK);
    for (int x : {0, 16, 31, 48, 63}) {
        int expected = static_cast<int>((x + 0.5) / 64.0 * 255.0);
        // Channel 2 is red.
        EXPECT_NEAR(Channel(Pixel(x, 4), 2), expected, 2) << x;
    }
}

TEST_F(DeviceTest, AlphaTestComparesWithTheReference) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // GREATER against 170 rejects alpha 170 and keeps alpha 171. The following LESSEQUAL accepts
    // 170.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 170);
    ClearTo(0);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, Argb(170, 255, 0, 0)), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, Argb(171, 255, 0, 0)), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
    ASSERT_EQ(DrawQuad(0, 0, 2, 2, Argb(170, 0, 255, 0)), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
}

// ---- Render targets and viewports --------------------------------------------------------------

TEST_F(DeviceTest, RenderTargetsAndViewportsClip) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    ClearTo(0xFF000000);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    // Binding a new target resets the viewport to that target's full 16 x 8.
    EXPECT_EQ(CurrentViewport(device).Width, 16u);
    EXPECT_EQ(CurrentViewport(device).Height, 8u);
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, surface);
    current->Release();
    // This viewport covers x 4..11 and y 2..5.
    D3DVIEWPORT9 vp{4, 2, 8, 4, 0, 1};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    // 10 + 8 = 18 is wider than the 16-pixel target, so the call is refused.
    D3DVIEWPORT9 tooBig{10, 0, 8, 4, 0, 1};
    EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0), D3D_OK);  // viewport only
    EXPECT_EQ(Pixel(4, 2), 0xFF0000FFu);
    EXPECT_EQ(Pixel(3, 2), 0u);
    EXPECT_EQ(Pixel(12, 2), 0u);
    // The oversized quad is cut down to the viewport. Pixels (11, 5) and (12, 5) and row 6 mark
    // its edges.
    ASSERT_EQ(DrawQuad(-100, -100, 100, 100, 0xFFFF0000), D3D_OK);
    EXPECT_EQ(Pixel(11, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(11, 6), 0u);
    EXPECT_EQ(Pixel(12, 5), 0u);
    // Once cut to the viewport, the first rect leaves x 4..5 on row 2 and the second leaves x
    // 10..11 on rows 4..5.
    D3DRECT rects[2] = {{0, 0, 6, 3}, {10, 4, 16, 8}};  // clipped to the viewport
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
    EXPECT_EQ(Pixel(4, 2), 0xFF00FF00u);
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(Pixel(11, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(13, 5), 0u);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3DERR_INVALIDCALL);  // no depth buffer
    // The back buffer is untouched; switching back restores its viewport.
    ASSERT_EQ(device->SetRenderTarget(0, CurrentBackBuffer(device)), D3D_OK);
    EXPECT_EQ(CurrentViewport(device).Width, 32u);
    EXPECT_EQ(Pixel(5, 3), 0xFF000000u);
    // What was drawn into the target samples back as a texture.
    device->SetTexture(0, rt);
    ASSERT_EQ(DrawQuad(0, 0, 16, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(4, 2), 0xFF00FF00u);
    EXPECT_EQ(Pixel(7, 3), 0xFFFF0000u);
    device->SetTexture(0, nullptr);
    // Target 0 cannot be unbound, but unbinding target 1 with null succeeds.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    // A texture made without D3DUSAGE_RENDERTARGET cannot become a target.
    EXPECT_EQ(device->SetRenderTarget(0, plain->Level0()), D3DERR_INVALIDCALL);
    plain->Release();
    surface->Release();
    rt->Release();
}

TEST_F(DeviceTest, R5G6B5TargetsAndTheirUseAsTextures) {
    // On a 16-bit target a white clear reads back fully white, because each field expands by
    // replicating its top bits.
    ReplaceDevice(16, 16, D3DFMT_R5G6B5);
    ClearTo(0xFFFFFFFF);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_DITHERENABLE, 1);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(DrawQuad(0, 0, 8, 8, Argb(0x80, 0, 0, 0)), D3D_OK);
    // Half-alpha black over white gives about 0x7F. The tolerance of 10 allows for dithering and
    // the 5- and 6-bit quantisation.
    EXPECT_TRUE(Near(Pixel(3, 3), Argb(255, 0x7F, 0x7F, 0x7F), 10)) << std::hex << Pixel(3, 3);
    // An R5G6B5 render-target texture drawn into and then sampled.
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    device->SetRenderTarget(0, rt->Level0());
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_DITHERENABLE, 0);
    ASSERT_EQ(DrawQuad(0, 0, 4, 4, 0xFF00FF00), D3D_OK);
    device->SetRenderTarget(0, CurrentBackBuffer(device));
    device->SetTexture(0, rt);
    ASSERT_EQ(DrawQuad(8, 8, 12, 12, 0xFFFFFFFF), D3D_OK);
    // Pure green survives a round trip through 6 bits, so the sampled pixel is exact.
    EXPECT_EQ(Pixel(9, 9), 0xFF00FF00u);
    device->SetTexture(0, nullptr);
    rt->Release();
}

// ---- Sprite entries -------------------------------------------------------------------------------

TEST_F(DeviceTest, UnscaledSpriteQuadsCopyTexelsExactly) {
    ReplaceDevice(64, 64, D3DFMT_X8R8G8B8);
    std::vector<uint32_t> px(8 * 6);
    // i * 0x050301 stays below 256 in every byte for i up to 47, so each texel is distinct and no
    // byte carries into the next.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x050301u);
    IDirect3DTexture9* t = MakeTexture(8, 6, D3DFMT_A8R8G8B8, px);
    IDirect3DTexture9* other = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFFFFFFFF});
    // The binding of a different texture shows that DrawSpriteQuad takes its texture from its
    // argument.
    device->SetTexture(0, other);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);  // exact at texel centres too
    ClearTo(0);
    // The source rect covers columns 2..6 and rows 1..4, 5 x 4 texels, placed with its corner at
    // (10, 20).
    RECT part{2, 1, 7, 5};
    D3D9SpriteTransform at{1, 0, 0, 1, 10, 20};
    ASSERT_EQ(device->DrawSpriteQuad(t, &part, at, 0xFFFFFFFF), D3D_OK);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) ASSERT_EQ(Pixel(10 + i, 20 + j), px[(1 + j) * 8 + 2 + i]) << i << "," << j;
    EXPECT_EQ(Pixel(9, 20), 0xFF000000u);
    EXPECT_EQ(Pixel(15, 20), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 24), 0xFF000000u);
    EXPECT_EQ(BoundTexture(device, 0), other);  // the binding is left alone
    EXPECT_EQ(GetDrawStats(device).spriteBlits, 1u);
    // The same draw through the triangle path (a tiny rotation turned into
    // exact identity by the general path is not possible, so compare with a
    // translation by a half-pixel-free offset via DrawTexturedQuad).
    D3D9ScreenVertex q[4] = {
        {39.5f, 19.5f, 0.5f, 1, 0xFFFFFFFF, 2 / 8.0f, 1 / 6.0f}, {44.5f, 19.5f, 0.5f, 1, 0xFFFFFFFF, 7 / 8.0f, 1 / 6.0f},
        {39.5f, 23.5f, 0.5f, 1, 0xFFFFFFFF, 2 / 8.0f, 5 / 6.0f}, {44.5f, 23.5f, 0.5f, 1, 0xFFFFFFFF, 7 / 8.0f, 5 / 6.0f},
    };
    // Vertices on half pixels with uv from 2/8 to 7/8 and 1/6 to 5/6 put pixel centres 40..44 on
    // texel centres 2..6. The triangle path must then match the blit.
    ASSERT_EQ(device->DrawTexturedQuad(t, q), D3D_OK);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) ASSERT_EQ(Pixel(40 + i, 20 + j), Pixel(10 + i, 20 + j)) << i << "," << j;
    // Partly off the target: clipped, no crash.
    D3D9SpriteTransform edge{1, 0, 0, 1, 61, -2};
    // At (61, -2), only texel columns 0..2 and rows 2..5 land on the target. Pixel (61, 0) shows
    // texel (0, 2).
    ASSERT_EQ(device->DrawSpriteQuad(t, nullptr, edge, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(61, 0), px[2 * 8]);
    EXPECT_EQ(Pixel(63, 3), px[5 * 8 + 2]);
    // Scaled by two: each texel covers 2 x 2 pixels (point sampling).
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    D3D9SpriteTransform twice{2, 0, 0, 2, 0, 40};
    ASSERT_EQ(device->DrawSpriteQuad(t, nullptr, twice, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(0, 40), px[0]);
    EXPECT_EQ(Pixel(1, 41), px[0]);
    EXPECT_EQ(Pixel(2, 40), px[1]);
    // Texel (7, 5) covers pixels 14..15 and 50..51, and column 16 is past the scaled image.
    EXPECT_EQ(Pixel(15, 51), px[5 * 8 + 7]);
    EXPECT_EQ(Pixel(16, 51), 0xFF000000u);
    // Lost: nothing cleared or drawn.
    SetCooperativeLevel(device, D3DERR_DEVICELOST);
    ClearTo(0xFFFFFFFF);
    D3D9SpriteTransform empty{1, 0, 0, 1, 30, 30};
    ASSERT_EQ(device->DrawSpriteQuad(t, nullptr, empty, 0xFFFFFFFF), D3D_OK);
    SetCooperativeLevel(device, D3D_OK);
    EXPECT_EQ(Pixel(10, 20), px[1 * 8 + 2]);
    EXPECT_EQ(Pixel(30, 30), 0xFF000000u);
    device->SetTexture(0, nullptr);
    other->Release();
    t->Release();
}

TEST_F(DeviceTest, BlitAndTrianglePathsAgreeOnBlending) {
    ReplaceDevice(64, 16, D3DFMT_X8R8G8B8);
    std::vector<uint32_t> px(16 * 16);
    // The alpha equals the texel index, so the rows run from fully clear to fully opaque. Each
    // texel's colour is i * 0x030507 cut to 24 bits.
    for (int i = 0; i < 256; ++i) px[i] = static_cast<uint32_t>(i) << 24 | static_cast<uint32_t>(i * 0x00030507u & 0xFFFFFF);
    IDirect3DTexture9* t = MakeTexture(16, 16, D3DFMT_A8R8G8B8, px);
    ClearTo(0xFF806040);
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    D3D9SpriteTransform at{1, 0, 0, 1, 0, 0};
    ASSERT_EQ(device->DrawSpriteQuad(t, nullptr, at, 0xFFFFFFFF), D3D_OK);
    // Positions 31.5..47.5 with uv from 0 to 1 map pixel centres 32..47 one to one onto texel
    // centres.
    D3D9ScreenVertex q[4] = {
        {31.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {47.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
        {31.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {47.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1},
    };
    ASSERT_EQ(device->DrawTexturedQuad(t, q), D3D_OK);
    // Only DrawSpriteQuad adds to spriteBlits. DrawTexturedQuad leaves it at 1.
    EXPECT_EQ(GetDrawStats(device).spriteBlits, 1u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_TRUE(Near(Pixel(x, y), Pixel(32 + x, y), 1)) << x << "," << y;
    EXPECT_EQ(Pixel(0, 0), 0xFF806040u);      // alpha 0
    EXPECT_EQ(Pixel(15, 15), px[255] | 0xFF000000u);  // alpha 255
    // With a vertex colour, and with additive blending.
    for (uint32_t blend : {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE}) {
        ClearTo(0xFF806040);
        SetBlend(D3DBLEND_SRCALPHA, blend);
        // The vertex colour equals the sprite colour, so both paths modulate alike.
        for (int i = 0; i < 4; ++i) q[i].color = 0xC0A06020;
        ASSERT_EQ(device->DrawSpriteQuad(t, nullptr, at, 0xC0A06020), D3D_OK);
        ASSERT_EQ(device->DrawTexturedQuad(t, q), D3D_OK);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_TRUE(Near(Pixel(x, y), Pixel(32 + x, y), 1)) << x << "," << y;
    }
    // One blit from the first draw and one from each of the two loop passes.
    EXPECT_EQ(GetDrawStats(device).spriteBlits, 3u);
    t->Release();
}

TEST_F(DeviceTest, SpriteColourModulatesAndBlends) {
    // The A4R4G4B4 texture keeps 0x88 as the second texel's alpha.
    IDirect3DTexture9* t = MakeTexture(2, 1, D3DFMT_A4R4G4B4, {0xFFFFFFFF, 0x88FFFFFF});
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    ClearTo(0xFF000000);
    D3D9SpriteTransform at{1, 0, 0, 1, 0, 0};
    ASSERT_EQ(device->DrawSpriteQuad(t, nullptr, at, 0xFFFF8000), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFFFF8000u);
    // The alpha is 0x88 * 0xFF / 255 = 0x88. Over black, red becomes 0xFF * 0x88 / 255 = 0x88 and
    // green 0x80 * 0x88 / 255 = 0x44.
    EXPECT_TRUE(Near(Pixel(1, 0), Argb(255, 0x88, 0x44, 0), 1)) << std::hex << Pixel(1, 0);
    t->Release();
}

}  // namespace
