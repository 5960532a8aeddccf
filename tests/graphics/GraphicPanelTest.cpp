// Panels, the two-texture draw, the masked window and DrawD3DTexture, read
// back from the software device.
#include <functional>

#include "DrawSupport.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"

namespace {

using namespace drawtest;

uint32_t PlaceColour(int x, int y) { return Argb4(15, x % 16, y % 16, (x / 16 + 4 * (y / 16)) % 16); }

// ---- Three- and nine-part panels -----------------------------------------------------------------

// A 24 x 8 strip: left cap (columns 0..7), middle piece (8..15), right cap (16..23).
constexpr uint32_t kCapLeft = 0xFFFF0000u, kMiddle = 0xFF00FF00u, kCapRight = 0xFF0000FFu;

TEST_F(DrawTest, ThreePartRepeatsTheMiddleBetweenTheCaps) {
    CTextureD3D* strip =
        Texture(24, 8, [](int x, int) { return Rgba(x < 8 ? kCapLeft : x < 16 ? kMiddle : kCapRight); });
    struct Case {
        int count;
        int middleEnd;  // the right cap starts here
    };
    for (const Case c : {Case{3, 124}, Case{1, 108}, Case{0, 100}}) {
        Begin();
        graphic->DrawTextureThreePart(100, 50, strip, c.count, 8, 0, 8, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(91, 50), kBackground) << c.count;
        EXPECT_EQ(Pixel(92, 50), kCapLeft) << c.count;
        EXPECT_EQ(Pixel(99, 57), kCapLeft) << c.count;
        for (int x = 100; x < c.middleEnd; ++x) EXPECT_EQ(Pixel(x, 53), kMiddle) << c.count << " at " << x;
        EXPECT_EQ(Pixel(c.middleEnd, 50), kCapRight) << c.count;
        EXPECT_EQ(Pixel(c.middleEnd + 7, 57), kCapRight) << c.count;
        EXPECT_EQ(Pixel(c.middleEnd + 8, 50), kBackground) << c.count;
        EXPECT_EQ(Pixel(100, 58), kBackground) << c.count;
        EXPECT_EQ(ChangedPixels(), (16 + c.count * 8) * 8) << c.count;
        End();
    }
}

// A 12 x 12 picture of nine 4 x 4 pieces, piece (row kind, column kind)
// in its own colour.
uint32_t PieceColour(int rowKind, int columnKind) { return Argb4(15, 5 * columnKind, 5 * rowKind, 15); }

TEST_F(DrawTest, NinePartPlacesCornersEdgesAndCentre) {
    CTextureD3D* panel = Texture(12, 12, [](int x, int y) { return Rgba(PieceColour(y / 4, x / 4)); });
    auto kind = [](int index, int count) { return index == 0 ? 0 : index == count - 1 ? 2 : 1; };
    struct Case {
        int columns, rows;
    };
    for (const Case c : {Case{4, 3}, Case{2, 1}, Case{1, 2}, Case{0, 3}}) {
        Begin();
        graphic->DrawTextureNinePart(100, 50, panel, c.columns, c.rows, 0, 0, 4, 4, 0xFFFFFFFF);
        int wrong = 0;
        for (int y = 48; y < 66; ++y) {
            for (int x = 98; x < 120; ++x) {
                const int column = (x - 100) / 4, row = (y - 50) / 4;
                const bool inside = x >= 100 && y >= 50 && column < c.columns && row < c.rows;
                const uint32_t expected = inside ? PieceColour(kind(row, c.rows), kind(column, c.columns)) : kBackground;
                if (Pixel(x, y) != expected && ++wrong < 4) {
                    ADD_FAILURE() << c.columns << "x" << c.rows << " pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        End();
    }
}

// ---- DrawTextureTL ----------------------------------------------------------------------------------------

// Colour from a DXT1 picture (red left, green right), alpha from a DXT3
// picture (opaque top half, clear bottom half; its own colour is blue and
// must not show).
class TwoTextureTest : public DrawTest {
protected:
    void MakePair(int width = 128) {
        colourTexture = Texture(width, 128, [](int x, int) { return Rgba(x < 64 ? 0xFFFF0000u : 0xFF00FF00u); }, 4);
        alphaTexture = Texture(width, 128, [](int, int y) { return Rgba(y < 64 ? 0xFF0000FFu : 0x000000FFu); }, 5);
    }
    void ExpectComposed(int x, int y) {
        EXPECT_EQ(Pixel(x + 10, y + 10), 0xFFFF0000u);
        EXPECT_EQ(Pixel(x + 100, y + 60), 0xFF00FF00u);
        EXPECT_EQ(Pixel(x + 10, y + 70), kBackground);
        EXPECT_EQ(Pixel(x + 127, y + 63), 0xFF00FF00u);
        EXPECT_EQ(Pixel(x + 128, y + 10), kBackground);
        EXPECT_EQ(Pixel(x - 1, y + 10), kBackground);
        EXPECT_EQ(ChangedPixels(), 128 * 64);
    }
    CTextureD3D* colourTexture = nullptr;
    CTextureD3D* alphaTexture = nullptr;
};

TEST_F(TwoTextureTest, TileTextureJoinsColourAndAlpha) {
    ASSERT_FALSE(graphic->HasThreeBlendStages());
    ASSERT_NE(graphic->GetTileTexture(), nullptr);
    MakePair();
    Begin();
    graphic->DrawTextureTL(30, 20, colourTexture, alphaTexture, 0xFFFFFFFF);
    ExpectComposed(30, 20);
    End();
}

TEST_F(TwoTextureTest, ANarrowPictureDrawsNothing) {
    MakePair(64);
    Begin();
    graphic->DrawTextureTL(30, 20, colourTexture, alphaTexture, 0xFFFFFFFF);
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

// The tile path reads the first blocks' data: blocks of the wrong format,
// size or data size draw nothing instead of reading past their data.
TEST_F(TwoTextureTest, TileBlocksThatDoNotFitDrawNothing) {
    const std::function<void(CTexBlock& colourBlock, CTexBlock& alphaBlock)> damages[] = {
        [](CTexBlock&, CTexBlock& alpha) { alpha.pixelFormat = kPixelArgb4444; },
        [](CTexBlock& colour, CTexBlock&) { colour.pixelFormat = kPixelDxt3; },
        [](CTexBlock&, CTexBlock& alpha) {
            // 100 bytes where a 128 x 128 DXT3 block needs 16,384.
            delete[] alpha.data;
            alpha.data = new uint8_t[100]();
            alpha.dataSize = 100;
        },
        [](CTexBlock& colour, CTexBlock&) {
            delete[] colour.data;
            colour.data = new uint8_t[100]();
            colour.dataSize = 100;
        },
    };
    for (const auto& damage : damages) {
        MakePair();
        damage(colourTexture->GetFrame(0)->blocks[0], alphaTexture->GetFrame(0)->blocks[0]);
        Begin();
        graphic->DrawTextureTL(30, 20, colourTexture, alphaTexture, 0xFFFFFFFF);
        EXPECT_EQ(ChangedPixels(), 0);
        End();
    }
}

class ThreeStageTest : public TwoTextureTest {
protected:
    void ConfigureAdapter() override {
        d3d9::AdapterConfig config = d3d9::GetAdapterConfig();
        config.caps.MaxTextureBlendStages = 3;
        d3d9::SetAdapterConfig(config);
    }
};

TEST_F(ThreeStageTest, SecondStageTakesAlphaFromTheAlphaTexture) {
    ASSERT_TRUE(graphic->HasThreeBlendStages());
    EXPECT_EQ(graphic->GetTileTexture(), nullptr);
    MakePair();
    Begin();
    graphic->DrawTextureTL(30, 20, colourTexture, alphaTexture, 0xFFFFFFFF);
    ExpectComposed(30, 20);
    // Stage 1 is off again and holds no texture.
    EXPECT_EQ(d3d9::TextureStageState(device, 1, D3DTSS_COLOROP), uint32_t{D3DTOP_DISABLE});
    EXPECT_EQ(d3d9::BoundTexture(device, 1), nullptr);
    End();
}

// ---- DrawTextureMM ----------------------------------------------------------------------------------------

class MaskTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        source = Texture(256, 200, [](int x, int y) { return Rgba(PlaceColour(x, y)); }, 1, 64, 64);
        leftMask = Mask([](int x, int) { return x < 64; });
        d3d9::EnableEventLog(true);
    }
    // A 128 x 128 white mask, opaque where 'keep' holds.
    CTextureD3D* Mask(std::function<bool(int, int)> keep, int format = 1) {
        return Texture(128, 128, [keep](int x, int y) { return keep(x, y) ? 0xFFFFFFFFu : 0xFFFFFF00u; }, format);
    }
    int Compositions() {
        int count = 0;
        for (const d3d9::Event& e : d3d9::GetEvents(d3d9::EventKind::Lock))
            count += e.object == graphic->GetMaskTexture()->Level0();
        return count;
    }
    // The window (left, top) of the source through a mask, drawn at (x, y).
    void ExpectWindow(int x, int y, int left, int top, std::function<bool(int, int)> keep, int size = 128) {
        int wrong = 0;
        for (int j = 0; j < 128; ++j) {
            for (int i = 0; i < 128; ++i) {
                const bool shown = i < size && j < size && keep(i, j);
                const uint32_t expected = shown ? PlaceColour(left + i, top + j) : kBackground;
                if (Pixel(x + i, y + j) != expected && ++wrong < 4) ADD_FAILURE() << "pixel " << i << "," << j;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    CTextureD3D* source = nullptr;
    CTextureD3D* leftMask = nullptr;
};

TEST_F(MaskTest, ComposesTheWindowThroughTheMaskAndReusesIt) {
    const RECT window{100, 30, 228, 158};
    Begin();
    graphic->DrawTextureMM(40, 20, source, &window, leftMask, 0xFFFFFFFF);
    ExpectWindow(40, 20, 100, 30, [](int x, int) { return x < 64; });
    EXPECT_EQ(Compositions(), 1);
    // The same source, window and mask: drawn again without composing.
    Begin();
    graphic->DrawTextureMM(60, 40, source, &window, leftMask, 0xFFFFFFFF);
    ExpectWindow(60, 40, 100, 30, [](int x, int) { return x < 64; });
    EXPECT_EQ(Compositions(), 1);
    // Another window composes again.
    const RECT other{0, 0, 128, 128};
    graphic->DrawTextureMM(60, 40, source, &other, leftMask, 0xFFFFFFFF);
    EXPECT_EQ(Compositions(), 2);
    End();
}

// Reuse is decided by the textures themselves, not by their ids (0 for every
// texture made from a file or a picture) and not without the mask.
TEST_F(MaskTest, AnotherMaskOrAnotherSourceWithTheSameIdComposesAgain) {
    ASSERT_EQ(source->GetId(), 0);
    const RECT window{100, 30, 228, 158};
    CTextureD3D* topMask = Mask([](int, int y) { return y < 32; });
    Begin();
    graphic->DrawTextureMM(40, 20, source, &window, leftMask, 0xFFFFFFFF);
    Begin();
    graphic->DrawTextureMM(40, 20, source, &window, topMask, 0xFFFFFFFF);
    ExpectWindow(40, 20, 100, 30, [](int, int y) { return y < 32; });

    CTextureD3D* plain = Texture(256, 200, [](int, int) { return Rgba(0xFFFFFF00u); }, 1, 64, 64);
    ASSERT_EQ(plain->GetId(), 0);
    Begin();
    graphic->DrawTextureMM(40, 20, plain, &window, topMask, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(50, 30), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(50, 60), kBackground);
    End();
}

// A window larger than the mask is cut to 128 x 128; a mask stored in
// another format is converted rather than copied as 4:4:4:4.
TEST_F(MaskTest, OversizedWindowsAreClampedAndMasksOfAnyFormatServe) {
    const RECT huge{20, 10, 400, 300};
    Begin();
    graphic->DrawTextureMM(40, 20, source, &huge, leftMask, 0xFFFFFFFF);
    ExpectWindow(40, 20, 20, 10, [](int x, int) { return x < 64; });
    EXPECT_EQ(ChangedPixels(), 64 * 128);

    CTextureD3D* dxtMask = Mask([](int x, int) { return x < 64; }, 5);
    ASSERT_EQ(dxtMask->GetFrame(0)->blocks[0].pixelFormat, kPixelDxt3);
    const RECT window{100, 30, 228, 158};
    Begin();
    graphic->DrawTextureMM(40, 20, source, &window, dxtMask, 0xFFFFFFFF);
    ExpectWindow(40, 20, 100, 30, [](int x, int) { return x < 64; });
    End();
}

TEST_F(MaskTest, MasksThatAreNot128SquareDrawNothing) {
    CTextureD3D* small = Texture(64, 64, [](int, int) { return 0xFFFFFFFFu; });
    const RECT window{0, 0, 64, 64};
    Begin();
    graphic->DrawTextureMM(40, 20, source, &window, small, 0xFFFFFFFF);
    graphic->DrawTextureMM(40, 20, source, nullptr, leftMask, 0xFFFFFFFF);
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

// ---- DrawD3DTexture -----------------------------------------------------------------------------------------

// The 20 x 12 block lies in a 32 x 32 device texture: only its own texels
// are stretched over the quad.
TEST_F(DrawTest, D3DTextureStretchesTheBlocksOwnTexels) {
    CTextureD3D* texture = Texture(20, 12, [](int x, int y) { return Rgba(PlaceColour(x, y)); });
    Begin();
    graphic->DrawD3DTexture(100, 50, 140, 74, texture, 0xFFFFFFFF);
    EXPECT_EQ(ChangedPixels(), 40 * 24);
    EXPECT_EQ(ChangedPixels(100, 50, 140, 74), 40 * 24);
    for (int v = 0; v < 12; ++v)
        for (int u = 0; u < 20; ++u) EXPECT_EQ(Pixel(101 + 2 * u, 51 + 2 * v), PlaceColour(u, v)) << u << "," << v;
    End();
}

}  // namespace
