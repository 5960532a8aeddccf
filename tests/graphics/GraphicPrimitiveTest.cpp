// Rectangles, lines, triangles and the textured arc, read back from the
// software device.
#include <cmath>
#include <set>

#include "DrawSupport.h"

namespace {

using namespace drawtest;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

uint32_t PlaceColour(int x, int y) { return Argb4(15, x % 16, y % 16, (x / 16 + 4 * (y / 16)) % 16); }

class PrimitiveTest : public DrawTest {
protected:
    // Pixels of the game area that do not match: 'colour' where 'in' holds,
    // the background elsewhere.
    template <typename In>
    int Mismatches(uint32_t colour, In in) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) wrong += Pixel(x, y) != (in(x, y) ? colour : kBackground);
        return wrong;
    }
    static auto Box(int left, int top, int right, int bottom) {
        return [=](int x, int y) { return x >= left && x < right && y >= top && y < bottom; };
    }
};

TEST_F(PrimitiveTest, FillRectCoversExactlyItsPixels) {
    Begin();
    graphic->DrawFillRect(10, 20, 30, 15, kGreen);
    EXPECT_EQ(Mismatches(kGreen, Box(10, 20, 40, 35)), 0);
    // Empty and inverted sizes cover nothing.
    graphic->DrawFillRect(100, 100, 0, 10, kGreen);
    graphic->DrawFillRect(100, 100, -10, 10, kGreen);
    graphic->DrawFillRect(100, 100, 10, -10, kGreen);
    EXPECT_EQ(Mismatches(kGreen, Box(10, 20, 40, 35)), 0);
    End();
}

TEST_F(PrimitiveTest, RectFramesWithThickness) {
    struct Case {
        int width, height, thickness;
    };
    // The last two are thicker than half the rectangle: they fill it, and
    // nothing outside it.
    for (const Case c : {Case{30, 20, 1}, Case{30, 20, 3}, Case{10, 6, 3}, Case{10, 6, 8}, Case{40, 9, 5}}) {
        Begin();
        graphic->DrawRect(50, 60, c.width, c.height, kRed, c.thickness);
        const int t = c.thickness;
        const auto frame = [&](int x, int y) {
            const bool inRect = x >= 50 && x < 50 + c.width && y >= 60 && y < 60 + c.height;
            const bool inHole = x >= 50 + t && x < 50 + c.width - t && y >= 60 + t && y < 60 + c.height - t;
            return inRect && !inHole;
        };
        EXPECT_EQ(Mismatches(kRed, frame), 0) << c.width << "x" << c.height << " thickness " << t;
        End();
    }
}

TEST_F(PrimitiveTest, RectangleWithFrameFillsTheInterior) {
    for (int thickness : {1, 3}) {
        Begin();
        graphic->DrawRectangleWithFrame(kRed, kBlue, 20, 30, 60, 50, thickness);
        const int k = thickness;
        EXPECT_EQ(Pixel(20, 30), kRed);
        EXPECT_EQ(Pixel(59, 49), kRed);
        EXPECT_EQ(Pixel(20 + k - 1, 40), kRed);
        EXPECT_EQ(Pixel(20 + k, 30 + k), kBlue);
        EXPECT_EQ(Pixel(59 - k, 49 - k), kBlue);
        EXPECT_EQ(Pixel(60, 40), kBackground);
        EXPECT_EQ(Pixel(40, 50), kBackground);
        EXPECT_EQ(ChangedPixels(), 40 * 20);
        End();
    }
}

TEST_F(PrimitiveTest, AxisAlignedLines) {
    Begin();
    graphic->DrawLine(15, 10, 40, kRed, 0);   // vertical at x = 15, y 10..39
    graphic->DrawLine(100, 30, 70, kBlue, 1);  // horizontal at y = 100, x 30..69
    EXPECT_EQ(Pixel(15, 10), kRed);
    EXPECT_EQ(Pixel(15, 39), kRed);
    EXPECT_EQ(Pixel(15, 40), kBackground);
    EXPECT_EQ(Pixel(30, 100), kBlue);
    EXPECT_EQ(Pixel(69, 100), kBlue);
    EXPECT_EQ(Pixel(70, 100), kBackground);
    EXPECT_EQ(ChangedPixels(), 30 + 40);
    End();
}

TEST_F(PrimitiveTest, GradientLineBlendsAlongItsLength) {
    Begin();
    graphic->DrawGradientLine(10, 100, 50, 100, kRed, kBlue);
    EXPECT_EQ(ChangedPixels(), 40);
    EXPECT_EQ(ChangedPixels(10, 100, 50, 101), 40);
    EXPECT_EQ(Pixel(10, 100), kRed);
    const uint32_t middle = Pixel(30, 100);
    EXPECT_NEAR(int((middle >> 16) & 0xFF), 128, 4);
    EXPECT_NEAR(int(middle & 0xFF), 128, 4);
    EXPECT_GT(Pixel(49, 100) & 0xFF, 240u);
    // Steep and falling lines are one pixel wide too.
    Begin();
    graphic->DrawGradientLine(200, 20, 200, 60, kGreen, kGreen);
    EXPECT_EQ(ChangedPixels(200, 21, 201, 60), 39);
    EXPECT_EQ(ChangedPixels(), ChangedPixels(200, 0, 201, kHeight));
    // Diagonals: the strip is offset by (1, -1) or (1, 1), two pixels a row.
    Begin();
    graphic->DrawGradientLine(100, 100, 140, 140, kGreen, kGreen);
    for (int i = 1; i < 39; ++i) EXPECT_EQ(ChangedPixels(100 + i, 100 + i, 102 + i, 101 + i), 2) << i;
    EXPECT_EQ(ChangedPixels(90, 101, 150, 139), 2 * 38);
    End();
}

TEST_F(PrimitiveTest, LineListExtendsColoursAndDrawsInBatches) {
    std::vector<POINT> points{{10, 10}, {10, 40}, {99, 99}};
    std::vector<D3DCOLOR> colours{kRed};
    Begin();
    d3d9::EnableEventLog(true);
    graphic->DrawLineList(points, colours);
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0], kRed);
    EXPECT_EQ(colours[1], 0xFFFFFFFFu);
    EXPECT_EQ(colours[2], 0xFFFFFFFFu);
    // One triangle (10,10) (10,40) (12,40), red at the top to white at the bottom.
    EXPECT_EQ(d3d9::GetEvents(d3d9::EventKind::DrawPrimitive).size(), 1u);
    EXPECT_NE(Pixel(10, 38), kBackground);
    EXPECT_NE(Pixel(11, 38), kBackground);
    EXPECT_EQ(Pixel(12, 38), kBackground);
    EXPECT_EQ(Pixel(9, 38), kBackground);
    EXPECT_EQ(Pixel(99, 99), kBackground);

    // 130 pairs: batches of 64, 64 and 2 triangles.
    points.clear();
    colours.assign(1, kGreen);
    for (int i = 0; i < 130; ++i) {
        points.push_back({2 * i, 150});
        points.push_back({2 * i, 180});
    }
    d3d9::ClearEvents();
    graphic->DrawLineList(points, colours);
    const auto draws = d3d9::GetEvents(d3d9::EventKind::DrawPrimitive);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].count, 64u);
    EXPECT_EQ(draws[1].count, 64u);
    EXPECT_EQ(draws[2].count, 2u);
    EXPECT_EQ(colours.size(), points.size());
    // An empty list draws nothing and leaves the colours alone.
    std::vector<POINT> none;
    d3d9::ClearEvents();
    graphic->DrawLineList(none, colours);
    EXPECT_TRUE(d3d9::GetEvents(d3d9::EventKind::DrawPrimitive).empty());
    End();
}

TEST_F(PrimitiveTest, TriangleAndTheRotatingVertexBuffers) {
    Begin();
    d3d9::EnableEventLog(true);
    graphic->DrawTriangle(100, 100, 140, 100, 100, 140, kBlue);
    EXPECT_EQ(Mismatches(kBlue, [](int x, int y) { return x >= 100 && y >= 100 && x + y < 240; }), 0);
    // Each call takes the next of the four buffers.
    std::vector<const void*> used;
    for (const d3d9::Event& e : d3d9::GetEvents(d3d9::EventKind::Lock)) used.push_back(e.object);
    for (int i = 0; i < 4; ++i) {
        graphic->DrawTriangle(0, 0, 1, 0, 0, 1, kBlue);
        used.push_back(d3d9::GetEvents(d3d9::EventKind::Lock).back().object);
    }
    ASSERT_EQ(used.size(), 5u);
    EXPECT_EQ(std::set<const void*>(used.begin(), used.end()).size(), 4u);
    EXPECT_EQ(used[0], used[4]);
    // The vertex format in force before the call is put back.
    EXPECT_EQ(d3d9::CurrentFVF(device), 0u);
    End();
}

// ---- DrawArcTexture ------------------------------------------------------------------------------------

class ArcTest : public PrimitiveTest {
protected:
    void SetUp() override {
        PrimitiveTest::SetUp();
        // 40 x 40 texels in a 64 x 64 device texture.
        texture = Texture(40, 40, [](int x, int y) { return Rgba(PlaceColour(x, y)); });
    }
    // The texel shown at (dx, dy) from the centre.
    uint32_t At(int dx, int dy) { return Pixel(kCx + dx, kCy + dy); }
    static uint32_t Texel(int dx, int dy) { return PlaceColour(20 + dx, 20 + dy); }
    static constexpr int kCx = 160, kCy = 120;
    CTextureD3D* texture = nullptr;
};

TEST_F(ArcTest, FullCircleIsTheDiamondOfTheFourRimPoints) {
    Begin();
    graphic->DrawArcTexture(kCx, kCy, texture, 0.0f, 360.0f, 0xFFFFFFFF);
    EXPECT_EQ(At(0, 0), Texel(0, 0));
    EXPECT_EQ(At(5, -10), Texel(5, -10));
    EXPECT_EQ(At(-8, 7), Texel(-8, 7));
    EXPECT_EQ(At(0, -18), Texel(0, -18));
    EXPECT_EQ(At(18, 0), Texel(18, 0));
    // Corners of the texture lie outside the diamond.
    EXPECT_EQ(At(-15, -15), kBackground);
    EXPECT_EQ(At(15, 15), kBackground);
    EXPECT_EQ(At(0, -22), kBackground);
    End();
}

TEST_F(ArcTest, SectorsWalkClockwiseOrBack) {
    Begin();
    graphic->DrawArcTexture(kCx, kCy, texture, 0.0f, 45.0f, 0xFFFFFFFF);
    EXPECT_EQ(At(3, -15), Texel(3, -15));
    EXPECT_EQ(At(-3, -15), kBackground);
    EXPECT_EQ(At(15, -3), kBackground);
    // From 200 down to 100 degrees: right and down, not up and left.
    Begin();
    graphic->DrawArcTexture(kCx, kCy, texture, 200.0f, 100.0f, 0xFFFFFFFF);
    EXPECT_EQ(At(6, 8), Texel(6, 8));
    EXPECT_EQ(At(-8, -6), kBackground);
    EXPECT_EQ(At(6, -8), kBackground);
    // Angles out of range, or less than a degree apart, draw nothing.
    Begin();
    for (auto range : {std::pair{0.0f, 0.0f}, {10.0f, 10.5f}, {-1.0f, 90.0f}, {0.0f, 361.0f}, {400.0f, 90.0f}})
        graphic->DrawArcTexture(kCx, kCy, texture, range.first, range.second, 0xFFFFFFFF);
    graphic->DrawArcTexture(kCx, kCy, texture, std::nanf(""), 90.0f, 0xFFFFFFFF);
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

TEST_F(ArcTest, BlocksWithoutSizeDrawNothing) {
    texture->GetFrame(0)->blocks[0].width = 0;
    Begin();
    graphic->DrawArcTexture(kCx, kCy, texture, 0.0f, 360.0f, 0xFFFFFFFF);
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

}  // namespace
