// Render modes and textured drawing, read back from the software device.
#include <algorithm>
#include <cmath>
#include <functional>

#include "DrawSupport.h"

namespace {

using namespace drawtest;

// Pulls out the byte at 'shift'. For example, Channel(0x80FF8800, 8) is 0x88 = 136.
int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Colour channels within 'tolerance', the target's alpha opaque.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    // Alpha (shift 24) is compared like the colour channels. Near fails on the first channel that
    // differs by more than 'tolerance'.
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// A picture whose every pixel tells its place: red = x mod 16, green =
// y mod 16, blue = the 16 x 16 tile, all as repeated nibbles, opaque.
uint32_t PlaceColour(int x, int y) { return Argb4(15, x % 16, y % 16, (x / 16 + 4 * (y / 16)) % 16); }

// ---- Render modes ----------------------------------------------------------------------------

// What the blend of a mode makes of source texel 's' over target 'd'.
uint32_t Blended(int mode, uint32_t s, uint32_t d) {
    // Works per channel in 0..1. The result's alpha is always 0xFF, and any sum above 1 is clamped
    // before rounding.
    const double sa = Channel(s, 24) / 255.0;
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const double sc = Channel(s, shift) / 255.0, dc = Channel(d, shift) / 255.0;
        double v = 0;
        switch (mode) {
            // For example, with sc = 0.8 and dc = 0.5, mode 1 gives 0.8 + 0.5 * 0.2 = 0.9, which
            // becomes 230. Mode 2 gives 1.3, which is clamped to 255.
            case 1: v = sc + dc * (1 - sc); break;
            case 2: v = sc + dc; break;
            case 3: v = sc * sa + dc; break;
            case 4: v = dc * sc; break;
            case 5: v = sc; break;
            case 6: v = dc * sa; break;
            case 9: v = sc + dc * (1 - sa); break;
            default: v = sc * sa + dc * (1 - sa); break;  // 0, and the modes that leave the blend alone
        }
        out |= uint32_t(std::lround(std::min(v, 1.0) * 255)) << shift;
    }
    return out;
}

// Each case draws a 4 x 4 solid texture 8 pixels right of the last, starting at x = 4, so no two
// cases overlap. The sampler checks show the mode sets the filter and addressing too: only mode 8
// selects linear filtering and only mode 10 wraps. The case -1 falls to the default blend in
// Blended.
TEST_F(DrawTest, EveryRenderModeOnKnownColours) {
    const uint32_t source = Argb4(8, 12, 4, 2);
    CTextureD3D* texture = Solid(4, 4, source);
    struct Case {
        int mode;
        uint32_t filter;   // sampler state after the mode
        uint32_t address;
    };
    const Case cases[] = {
        {0, D3DTEXF_POINT, D3DTADDRESS_CLAMP},  {1, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {2, D3DTEXF_POINT, D3DTADDRESS_CLAMP},  {3, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {4, D3DTEXF_POINT, D3DTADDRESS_CLAMP},  {5, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {6, D3DTEXF_POINT, D3DTADDRESS_CLAMP},  {7, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP}, {9, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {10, D3DTEXF_POINT, D3DTADDRESS_WRAP},  {11, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {12, D3DTEXF_POINT, D3DTADDRESS_CLAMP}, {-1, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
    };
    Begin();
    int x = 4;
    for (const Case& c : cases) {
        // Back to the starting modes of every group, then the mode under test.
        for (int reset : {0, 7, 11}) graphic->SetRenderMode(reset);
        graphic->SetRenderMode(c.mode);
        EXPECT_EQ(d3d9::SamplerState(device, 0, D3DSAMP_MAGFILTER), c.filter) << c.mode;
        EXPECT_EQ(d3d9::SamplerState(device, 0, D3DSAMP_MINFILTER), c.filter) << c.mode;
        EXPECT_EQ(d3d9::SamplerState(device, 0, D3DSAMP_ADDRESSU), c.address) << c.mode;
        EXPECT_EQ(d3d9::SamplerState(device, 0, D3DSAMP_ADDRESSV), c.address) << c.mode;
        graphic->DrawTextureNL(x, 10, texture, 0xFFFFFFFF);
        // The pixel at (x + 1, 11) lies inside the quad. A tolerance of 2 absorbs rounding
        // differences between the double math in Blended and the device's own arithmetic.
        EXPECT_TRUE(Near(Pixel(x + 1, 11), Blended(c.mode, source, kBackground), 2)) << "mode " << c.mode;
        // Column x + 4 is the first column right of the 4-wide quad, so this catches a quad drawn
        // one texel too wide.
        EXPECT_EQ(Pixel(x + 4, 11), kBackground);
        x += 8;
    }
    End();
}

TEST_F(DrawTest, ColourModulatesTheTexels) {
    // The texel is 0xFFFF8800 and the colour halves every channel: 0xFF becomes 0x80, 0x88 becomes
    // 0x44 and 0 stays 0. That gives 0xFF804400, within 1 per channel.
    CTextureD3D* texture = Solid(4, 4, Argb4(15, 15, 8, 0));
    Begin();
    graphic->DrawTextureNL(10, 10, texture, 0xFF808080);
    EXPECT_TRUE(Near(Pixel(11, 11), 0xFF804400, 1));
    // Half the colour's alpha: half the texel over the background.
    graphic->DrawTextureNL(20, 10, texture, 0x80FFFFFF);
    // 0x80FF8800 is the texel after the colour's 0x80 alpha has been applied. Blending it with
    // mode 0's source-over gives the expected pixel.
    EXPECT_TRUE(Near(Pixel(21, 11), Blended(0, 0x80FF8800u, kBackground), 2));
    End();
}

// ---- DrawTextureNL -----------------------------------------------------------------------------

TEST_F(DrawTest, NLCopiesUnevenBlocksTexelForTexelAtOffsetAndAnchor) {
    // The 70 x 45 picture is split into blocks of at most 32 x 32, giving three columns and two
    // rows. The last blocks are partial, so edge handling is exercised.
    sTexEncodeOptions_t options;
    options.format = 1;
    options.blockWidth = 32;  // columns 32, 32, 6; rows 32, 13
    options.blockHeight = 32;
    options.anchorX = 2;
    options.anchorY = 4;
    CTextureD3D* texture = Texture({MakePicture(70, 45, [](int x, int y) { return Rgba(PlaceColour(x, y)); })},
                                   options);
    ASSERT_EQ(texture->GetCurrentFrame()->columns, 3);
    ASSERT_EQ(texture->GetCurrentFrame()->rows, 2);
    texture->SetOffset(5, -3);
    Begin();
    graphic->DrawTextureNL(100, 50, texture, 0xFFFFFFFF);
    // The offset moves the picture by (+5, -3) and the anchor moves it back by (2, 4). The
    // top-left therefore lands at (103, 43).
    const int left = 100 + 5 - 2, top = 50 - 3 - 4;
    int wrong = 0;
    // The scan covers a one-pixel border around the picture as well, so any texel spilling past an
    // edge counts as wrong.
    for (int y = top - 1; y <= top + 45; ++y) {
        for (int x = left - 1; x <= left + 70; ++x) {
            const bool inside = x >= left && x < left + 70 && y >= top && y < top + 45;
            const uint32_t expected = inside ? PlaceColour(x - left, y - top) : kBackground;
            // Every mismatch is counted, but only the first four get their own failure message,
            // which keeps the output short.
            if (Pixel(x, y) != expected && ++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    End();
}

TEST_F(DrawTest, AnimatedTexturesDrawTheFrameOfTheFrameCounter) {
    sTexEncodeOptions_t options;
    options.format = 1;
    // Counter 4 gives 4 / 2 = 2, mod 2 = 0, so the red frame is drawn. Counter 6 gives 3 mod 2 =
    // 1, so the green frame is drawn.
    options.delay = 1;  // frame = counter / 2 mod 2
    const uint32_t red = Argb4(15, 15, 0, 0), green = Argb4(15, 0, 15, 0);
    CTextureD3D* texture = Texture({MakePicture(4, 4, [&](int, int) { return Rgba(red); }),
                                    MakePicture(4, 4, [&](int, int) { return Rgba(green); })},
                                   options);
    for (uint32_t counter : {4u, 6u}) {
        // The counter is set before Begin, so the frame to draw is already chosen when the quad is
        // drawn.
        graphic->SetFrameCounter(counter);
        Begin();
        graphic->DrawTextureNL(10, 10, texture, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(11, 11), counter == 4 ? red : green);
        End();
    }
}

// ---- DrawTextureFX and DrawPartTexture ------------------------------------------------------------------

TEST_F(DrawTest, FXScalesAndRotatesAboutTheAnchor) {
    sTexEncodeOptions_t options;
    options.format = 1;
    // With the anchor at the centre, the 32 x 32 texture is centred on the draw point (200, 120).
    // Scaling by 2 then covers x 168..231 and y 88..151.
    options.anchorX = 16;
    options.anchorY = 16;
    const uint32_t red = Argb4(15, 15, 0, 0), blue = Argb4(15, 0, 0, 15);
    CTextureD3D* texture =
        Texture({MakePicture(32, 32, [&](int x, int) { return Rgba(x < 16 ? red : blue); })}, options);
    Begin();
    const float scale[2] = {2.0f, 2.0f};
    // A quarter turn clockwise: the left (red) half goes up, the right down.
    graphic->DrawTextureFX(200, 120, texture, 0xFFFFFFFF, nullptr, scale, 0.0f, 0.0f, 90.0f);
    // These four points lie 15 pixels diagonally from the centre, well inside each quadrant. They
    // therefore show the rotation without depending on edge rounding.
    EXPECT_EQ(Pixel(185, 105), red);
    EXPECT_EQ(Pixel(215, 105), red);
    EXPECT_EQ(Pixel(185, 135), blue);
    EXPECT_EQ(Pixel(215, 135), blue);
    // Scaled twice: 64 x 64 about (200, 120).
    EXPECT_EQ(Pixel(169, 120 - 10), red);
    // Each inside/outside pair straddles an edge with a margin of one or two pixels, so small
    // rasterisation differences do not fail the test.
    EXPECT_EQ(Pixel(166, 120 - 10), kBackground);
    EXPECT_EQ(Pixel(200, 90), red);
    EXPECT_EQ(Pixel(200, 86), kBackground);
    EXPECT_EQ(Pixel(200, 150), blue);
    EXPECT_EQ(Pixel(200, 154), kBackground);
    End();
}

TEST_F(DrawTest, FXCorrectsTheCallersRectangle) {
    CTextureD3D* texture = Texture(70, 45, [](int x, int y) { return Rgba(PlaceColour(x, y)); }, 1, 32, 32);
    Begin();
    // The rectangle reaches beyond the picture on every side. The draw clamps it to 0..70 by 0..45
    // and writes the result back into the caller's RECT.
    RECT rect{-5, -5, 10000, 10000};
    graphic->DrawTextureFX(10, 10, texture, 0xFFFFFFFF, &rect, nullptr, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 70);
    EXPECT_EQ(rect.bottom, 45);
    // 70 * 45 = 3150 pixels changed, which is exactly the clamped area. The bottom-right pixel
    // (79, 54) shows texel (69, 44).
    EXPECT_EQ(ChangedPixels(), 70 * 45);
    EXPECT_EQ(Pixel(10 + 69, 10 + 44), PlaceColour(69, 44));
    // Negative right and bottom edges mean the whole drawable size too.
    RECT negative{3, 4, -1, -1};
    graphic->DrawTextureFX(10, 10, texture, 0xFFFFFFFF, &negative, nullptr, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(negative.right, 70);
    EXPECT_EQ(negative.bottom, 45);
    End();
}

TEST_F(DrawTest, PartTextureDrawsExactlyItsRectangleAcrossBlocks) {
    CTextureD3D* texture = Texture(70, 45, [](int x, int y) { return Rgba(PlaceColour(x, y)); }, 1, 32, 32);
    Begin();
    // The part 20..50 by 10..40 crosses the block edge at 32 in both directions. Texel (u, v)
    // lands at (100 + u, 50 + v), keeping its place relative to the texture's origin, and the rest
    // of the 80 x 50 area must stay background.
    graphic->DrawPartTexture(100, 50, texture, 20, 10, 50, 40, 0xFFFFFFFF, nullptr);
    int wrong = 0;
    for (int y = 50; y < 100; ++y) {
        for (int x = 100; x < 180; ++x) {
            const int u = x - 100, v = y - 50;
            const bool inside = u >= 20 && u < 50 && v >= 10 && v < 40;
            const uint32_t expected = inside ? PlaceColour(u, v) : kBackground;
            if (Pixel(x, y) != expected && ++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    // A scaled part: 30 x 30 texels over 60 x 60 pixels.
    Begin();
    const float scale[2] = {2.0f, 2.0f};
    // Scaling applies to the part's position as well as its size. Texel (20, 10) lands at (40,
    // 20), and 30 x 30 texels fill 60 x 60 pixels ending at (99, 79).
    graphic->DrawPartTexture(0, 0, texture, 20, 10, 50, 40, 0xFFFFFFFF, scale);
    EXPECT_EQ(ChangedPixels(), 60 * 60);
    EXPECT_EQ(Pixel(40, 20), PlaceColour(20, 10));
    EXPECT_EQ(Pixel(40 + 59, 20 + 59), PlaceColour(49, 39));
    End();
}

// ---- DrawTextureNL_Trans -----------------------------------------------------------------------------------

TEST_F(DrawTest, NLTransShearsColumnsAndEndsARowAtTheOrigin) {
    const uint32_t colour = Argb4(15, 3, 9, 12);
    CTextureD3D* texture = Solid(32, 16, colour);
    Begin();
    // A shear of 0.5 moves column c down by c / 2. Each column's 16 rows end just above y = 100
    // before the shift.
    graphic->DrawTextureNL_Trans(100, 100, texture, 1.0f, 1.0f, 0.5f, 0xFFFFFFFF);
    // Column 0 spans rows 84..99; column 20 has moved down by 10.
    EXPECT_EQ(Pixel(100, 83), kBackground);
    EXPECT_EQ(Pixel(100, 84), colour);
    EXPECT_EQ(Pixel(100, 99), colour);
    EXPECT_EQ(Pixel(100, 100), kBackground);
    EXPECT_EQ(Pixel(120, 93), kBackground);
    EXPECT_EQ(Pixel(120, 94), colour);
    EXPECT_EQ(Pixel(120, 109), colour);
    EXPECT_EQ(Pixel(120, 110), kBackground);
    // (99, 90) is left of column 0. (132, 112) is right of column 31 (x = 131), even though column
    // 31 has shifted by 15.5.
    EXPECT_EQ(Pixel(99, 90), kBackground);
    EXPECT_EQ(Pixel(132, 112), kBackground);
    End();

    // Scaled, two rows: the first ends at the origin, the second starts there.
    CTextureD3D* tall = Texture(32, 32, [&](int, int y) { return Rgba(y < 16 ? colour : Argb4(15, 15, 15, 0)); },
                                1, 32, 16);
    ASSERT_EQ(tall->GetCurrentFrame()->rows, 2);
    Begin();
    // The width doubles to 64 and the height halves to 8 per block row. The first row then covers
    // y 92..99 and the second row 100..107, 64 * 16 pixels in all.
    graphic->DrawTextureNL_Trans(100, 100, tall, 2.0f, 0.5f, 0.0f, 0xFFFFFFFF);
    EXPECT_EQ(ChangedPixels(), 64 * 16);
    EXPECT_EQ(Pixel(100, 92), colour);
    EXPECT_EQ(Pixel(163, 99), colour);
    EXPECT_EQ(Pixel(163, 100), Argb4(15, 15, 15, 0));
    EXPECT_EQ(Pixel(100, 107), Argb4(15, 15, 15, 0));
    End();
}

// ---- Frame state and failures ------------------------------------------------------------------------------

TEST_F(DrawTest, NothingIsDrawnOutsideAnOpenFrame) {
    CTextureD3D* texture = Solid(16, 16, Argb4(15, 15, 15, 15));
    const float scale[2] = {2.0f, 2.0f};
    // The list covers texture, rectangle, line, triangle and line-list draws. The line list is
    // given an empty colour vector.
    const std::function<void()> draws[] = {
        [&] { graphic->DrawTextureNL(10, 10, texture, 0xFFFFFFFF); },
        [&] { graphic->DrawTextureFX(10, 10, texture, 0xFFFFFFFF, nullptr, scale, 0, 0, 30); },
        [&] { graphic->DrawPartTexture(10, 10, texture, 0, 0, 8, 8, 0xFFFFFFFF, nullptr); },
        [&] { graphic->DrawTextureNL_Trans(10, 40, texture, 1, 1, 0.5f, 0xFFFFFFFF); },
        [&] { graphic->DrawTextureThreePart(10, 10, texture, 2, 4, 0, 8, 0xFFFFFFFF); },
        [&] { graphic->DrawTextureNinePart(10, 10, texture, 3, 3, 4, 4, 4, 4, 0xFFFFFFFF); },
        [&] { graphic->DrawD3DTexture(10, 10, 50, 50, texture, 0xFFFFFFFF); },
        [&] { graphic->DrawArcTexture(30, 30, texture, 0, 360, 0xFFFFFFFF); },
        [&] { graphic->DrawRect(10, 10, 20, 20, 0xFFFFFFFF, 2); },
        [&] { graphic->DrawFillRect(10, 10, 20, 20, 0xFFFFFFFF); },
        [&] { graphic->DrawRectangleWithFrame(0xFFFFFFFF, 0xFFFF0000, 10, 10, 40, 40, 2); },
        [&] { graphic->DrawLine(10, 10, 40, 0xFFFFFFFF, 1); },
        [&] { graphic->DrawGradientLine(10, 10, 40, 30, 0xFFFFFFFF, 0xFF00FF00); },
        [&] { graphic->DrawTriangle(10, 10, 40, 10, 10, 40, 0xFFFFFFFF); },
        [&] {
            std::vector<POINT> points{{10, 10}, {30, 40}};
            std::vector<D3DCOLOR> colours;
            graphic->DrawLineList(points, colours);
        },
    };
    Begin();
    End();
    // The frame must really be closed, or the no-draw checks below would prove nothing.
    ASSERT_FALSE(graphic->IsFrameOpen());
    for (const auto& draw : draws) draw();
    graphic->SetRenderMode(2);
    // The device's destination blend is still the value mode 2 would not leave (mode 2 blends
    // additively). So SetRenderMode is ignored outside a frame too.
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_DESTBLEND), uint32_t{D3DBLEND_INVSRCALPHA});
    EXPECT_EQ(ChangedPixels(), 0);
    // The same draws in an open frame do draw.
    Begin();
    for (const auto& draw : draws) draw();
    // Only the total is checked: at least one of the draws must have changed a pixel.
    EXPECT_GT(ChangedPixels(), 0);
    End();
}

TEST_F(DrawTest, FailuresAreReportedAndDrawNothing) {
    ThrowingTexture broken;
    RECT rect{0, 0, 8, 8};
    const struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"CGraphicD3D::DrawTextureNL", [&] { graphic->DrawTextureNL(1, 1, &broken, 0xFFFFFFFF); }},
        {"CGraphicD3D::DrawTextureFX", [&] { graphic->DrawTextureFX(1, 1, &broken, 0xFFFFFFFF, &rect, nullptr, 0, 0, 0); }},
        {"CGraphicD3D::DrawPartTexture", [&] { graphic->DrawPartTexture(1, 1, &broken, 0, 0, 4, 4, 0xFFFFFFFF, nullptr); }},
        {"CGraphicD3D::DrawTextureNL_Trans", [&] { graphic->DrawTextureNL_Trans(1, 1, &broken, 1, 1, 0, 0xFFFFFFFF); }},
        {"CGraphicD3D::DrawTextureTL", [&] { graphic->DrawTextureTL(1, 1, &broken, &broken, 0xFFFFFFFF); }},
        {"CGraphicD3D::DrawTextureMM", [&] { graphic->DrawTextureMM(1, 1, &broken, &rect, &broken, 0xFFFFFFFF); }},
        {"CGraphicD3D::DrawD3DTexture", [&] { graphic->DrawD3DTexture(1, 1, 9, 9, &broken, 0xFFFFFFFF); }},
        {"CGraphicD3D::DrawArcTexture", [&] { graphic->DrawArcTexture(9, 9, &broken, 0, 90, 0xFFFFFFFF); }},
        // A texture that throws while a panel is measured.
        {"CGraphicD3D::DrawTextureThreePart", [&] { graphic->DrawTextureThreePart(1, 1, &broken, 1, 2, 0, 2, 0xFFFFFFFF); }},
    };
    Begin();
    for (const auto& c : cases) {
        // Clearing the host's call record makes reports[0] belong to this draw alone.
        host.ClearCalls();
        c.draw();
        const auto reports = host.Calls("ReportException");
        // ASSERT stops the test at the first draw that reports nothing, so the remaining checks
        // never read an empty list.
        ASSERT_FALSE(reports.empty()) << c.name;
        EXPECT_EQ(reports[0].args[0], "GraphicD3D");
        EXPECT_EQ(reports[0].args[1], c.name);
        // The fifth argument must carry the text "broken texture".
        EXPECT_EQ(reports[0].args[4], "broken texture");
    }
    // No case may leave partly drawn pixels after its failure.
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

}  // namespace
