/*
 * Tests how texture blocks borrow device textures from size-class pools on the software Direct3D 9
 * device: first use, reuse between blocks, growth, the memory budget, failed creation or upload,
 * DXT3 classes and device reset. SetUp makes three single-colour 32 x 32 textures before the
 * graphics object exists, then creates it, keeps its device and the first font pool class, and
 * sets frame 10. The frame counter decides which pooled textures are old enough to be taken from
 * another block, so the tests move it with SetFrame. TearDown checks that no device textures are
 * left alive.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "root/TexManagerDeviceListener.h"
#include "testing/FakeHost.h"
#include "testing/GraphicsSetup.h"
#include "testing/TempDir.h"
#include "testing/TextureSupport.h"
#include "texture/PoolConfig.h"
#include "texture/TexBlock.h"
#include "texture/TexManager.h"

namespace {

namespace d3d9 = platform::d3d9;

// The real graphics object on the software device; blocks borrow device
// textures from its pools.
class TexPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = testsupport::PrepareGraphics(host, temp.path(), 640, 480);
        // Textures made before the device exists still get their size classes.
        a = Picture(0xFF0000FF);
        b = Picture(0x00FF00FF);
        c = Picture(0x0000FFFF);
        graphic = std::make_unique<CGraphicD3D>();
        ASSERT_EQ(graphic->Create(window, 640, 480, 0, 1, false), 1);
        device = graphic->GetDevice();
        // The 32 x 32 pictures land in this class, as the first test asserts.
        cls = &s_FontPool[0];
        SetFrame(10);
    }

    void TearDown() override {
        // The pictures are dropped before the graphics object, then the window, host and hooks
        // follow; the last check counts live device textures.
        a.reset();
        b.reset();
        c.reset();
        graphic.reset();
        DestroyWindow(window);
        SetHost(nullptr);
        platform::ResetDisplay();
        d3d9::ResetD3D9Hooks();
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Texture), 0);
    }

    // A 32 x 32 picture of one colour, one block of the 32 x 32 font class.
    static TexturePtr Picture(uint32_t rgba) {
        TexturePtr texture(new CTextureD3D);
        const sPicture_t p = MakePicture(32, 32, [&](int, int) { return rgba; });
        std::vector<uint8_t> bgra(p.rgba.size());
        for (size_t i = 0; i < bgra.size(); i += 4) {
            // Swaps bytes 0 and 2 of each pixel, turning RGBA order into the BGRA buffer handed to
            // CreateFromArgb.
            bgra[i] = p.rgba[i + 2], bgra[i + 1] = p.rgba[i + 1], bgra[i + 2] = p.rgba[i], bgra[i + 3] = p.rgba[i + 3];
        }
        texture->CreateFromArgb(32, 32, bgra.data(), 0);
        return texture;
    }
    // A 32 x 32 picture has one frame with a single block.
    static CTexBlock& Block(const TexturePtr& t) { return t->GetFrame(0)->blocks[0]; }
    void SetFrame(uint32_t frame) { graphic->SetFrameCounter(frame); }
    // Counts the UpdateTexture events logged since logging was turned on.
    int Uploads() { return int(d3d9::GetEvents(d3d9::EventKind::UpdateTexture).size()); }

    TempDir temp;
    FakeHost host;
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic;
    IDirect3DDevice9* device = nullptr;
    sPoolClass_t* cls = nullptr;
    TexturePtr a, b, c;
};

TEST_F(TexPoolTest, BlocksBorrowTexturesAndUploadTheirPixels) {
    ASSERT_EQ(Block(a).pool, cls);
    IDirect3DTexture9* ta = Block(a).GetDeviceTexture(device);
    ASSERT_NE(ta, nullptr);
    // The class's first texture becomes its fallback; the second block gets a new one, making two.
    EXPECT_EQ(cls->cache.fallback.texture, ta);
    IDirect3DTexture9* tb = Block(b).GetDeviceTexture(device);
    ASSERT_NE(tb, nullptr);
    EXPECT_NE(tb, ta);
    EXPECT_EQ(cls->cache.count, 2u);
    // Two textures of 32 x 32 at 2 bytes per pixel are 4096 bytes.
    EXPECT_EQ(s_TextureMemory.inUse, 2 * 32 * 32 * 2);
    // Red with a full alpha nibble reads back as 0xFFFF0000.
    const std::vector<uint32_t> pixels = d3d9::ReadTexture(ta);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // Index 33 is row 1, column 1 of the green picture.
    EXPECT_EQ(d3d9::ReadTexture(tb)[33], 0xFF00FF00u);
    // Drawn again: no new upload.
    d3d9::EnableEventLog(true);
    EXPECT_EQ(Block(a).GetDeviceTexture(device), ta);
    EXPECT_EQ(Uploads(), 0);
}

TEST_F(TexPoolTest, WithCapacityOneTwoBlocksTakeTurnsAndUploadEveryDraw) {
    cls->capacity = 1;
    d3d9::EnableEventLog(true);
    for (uint32_t frame = 10; frame < 13; ++frame) {
        SetFrame(frame);
        EXPECT_NE(Block(a).GetDeviceTexture(device), nullptr);
        EXPECT_NE(Block(b).GetDeviceTexture(device), nullptr);
    }
    EXPECT_EQ(cls->cache.count, 1u);
    // Each draw takes the only texture from the other block and uploads again: 3 frames x 2 blocks
    // = 6 uploads.
    EXPECT_EQ(Uploads(), 6);
}

TEST_F(TexPoolTest, AFullClassGrowsWhenAllItsTexturesWereUsedThisFrame) {
    cls->capacity = 2;
    IDirect3DTexture9* ta = Block(a).GetDeviceTexture(device);
    IDirect3DTexture9* tb = Block(b).GetDeviceTexture(device);
    IDirect3DTexture9* tc = Block(c).GetDeviceTexture(device);
    // Both textures were used in this frame, so the capacity rises from 2 to 3 and a third texture
    // is made.
    EXPECT_EQ(cls->capacity, 3);
    EXPECT_EQ(cls->cache.count, 3u);
    EXPECT_NE(tc, ta);
    EXPECT_NE(tc, tb);
}

TEST_F(TexPoolTest, ANodeUsedLastFrameIsNotTakenTheFallbackIs) {
    cls->capacity = 2;
    IDirect3DTexture9* ta = Block(a).GetDeviceTexture(device);  // fallback
    IDirect3DTexture9* tb = Block(b).GetDeviceTexture(device);  // list node
    cls->exhausted = 1;  // no growth: only reuse
    SetFrame(11);
    // At frame 11, b's node from frame 10 is too recent, so c takes the fallback away from a even
    // though a also drew in frame 10.
    EXPECT_EQ(Block(c).GetDeviceTexture(device), ta);  // b's node was used in frame 10
    EXPECT_EQ(Block(a).m_node, nullptr);
    SetFrame(13);
    // At frame 13, three frames after its use, b's node may be taken.
    EXPECT_EQ(Block(a).GetDeviceTexture(device), tb);  // now b's node is old enough
    EXPECT_EQ(Block(b).m_node, nullptr);
}

// Growing the capacity must not lift the stop the texture budget made.
TEST_F(TexPoolTest, GrowthKeepsTheBudgetStop) {
    cls->capacity = 2;
    Block(a).GetDeviceTexture(device);
    Block(b).GetDeviceTexture(device);
    // The budget is used up and creation is stopped, so the class grows in capacity but makes no
    // third texture.
    s_TextureMemory.inUse = s_TextureMemory.budget;
    cls->canCreate = 0;
    Block(c).GetDeviceTexture(device);
    EXPECT_EQ(cls->capacity, 3);
    EXPECT_EQ(cls->canCreate, 0);
    EXPECT_EQ(cls->cache.count, 2u);
}

TEST_F(TexPoolTest, FailedCreationExhaustsTheClass) {
    d3d9::FailOperation(d3d9::Operation::CreateTexture);
    EXPECT_EQ(Block(a).GetDeviceTexture(device), nullptr);
    // A failed CreateTexture stops the class from growing and from creating.
    EXPECT_EQ(cls->exhausted, 1);
    EXPECT_EQ(cls->canCreate, 0);
}

// A block that cannot upload keeps no texture, so it never shows the pixels
// another block left in it.
TEST_F(TexPoolTest, AFailedUploadKeepsNoTexture) {
    ASSERT_NE(Block(a).GetDeviceTexture(device), nullptr);
    d3d9::FailOperation(d3d9::Operation::LockSurface);
    EXPECT_EQ(Block(b).GetDeviceTexture(device), nullptr);
    // b is left without a node, while a keeps the one it already had.
    EXPECT_EQ(Block(b).m_node, nullptr);
    EXPECT_NE(Block(a).m_node, nullptr);
    uint8_t* data = Block(c).data;
    Block(c).data = nullptr;  // a block without data takes nothing either
    EXPECT_EQ(Block(c).GetDeviceTexture(device), nullptr);
    EXPECT_EQ(cls->cache.count, 2u);
    EXPECT_EQ(Block(c).m_node, nullptr);
    Block(c).data = data;
}

TEST_F(TexPoolTest, DxtAndThirtyTwoBitBlocksUploadIntoDxt3Classes) {
    ASSERT_TRUE(graphic->IsDxt3Usable());
    for (int format : {0, 5}) {
        SCOPED_TRACE(format);
        sTexEncodeOptions_t options;
        options.format = format;
        options.blockWidth = options.blockHeight = 256;
        TexturePtr texture = Decode(EncodeTex({MakePicture(256, 256, [](int, int) { return 0xFFFFFFFFu; })}, options,
                                              nullptr));
        CTexBlock& block = texture->GetFrame(0)->blocks[0];
        // A format 0 and a format 5 picture of 256 x 256 both go to the same pool class.
        ASSERT_EQ(block.pool, &s_TexPool[9]);
        IDirect3DTexture9* t = block.GetDeviceTexture(device);
        ASSERT_NE(t, nullptr);
        const std::vector<uint32_t> pixels = d3d9::ReadTexture(t);
        ASSERT_EQ(pixels.size(), 256u * 256u);
        // DXT3 encoding is lossy, so only the high nibble of each channel is compared, at pixel
        // (200, 200).
        EXPECT_EQ(pixels[256 * 200 + 200] & 0xF0F0F0F0u, 0xF0F0F0F0u);
        // Released within the loop, so each format's texture is gone before the next is made.
        texture.reset();
    }
}

TEST_F(TexPoolTest, ADeviceResetDropsCachedTexturesAndEmptiesThePools) {
    CTexManager manager(nullptr);
    CTexManagerDeviceListener listener(manager);
    graphic->SetDeviceListener(&listener);
    sTexEncodeOptions_t options;
    options.format = 1;
    const std::vector<uint8_t> bytes =
        EncodeTex({MakePicture(32, 32, [](int, int) { return 0xFFFFFFFFu; })}, options, nullptr);
    // The delivery is cached under library 16, index 1, so GetTexture returns it at once.
    manager.DecodeTexture(16 * 65536 + 1, bytes.data(), unsigned(bytes.size()));
    CTextureInterface* cached = manager.GetTexture(16, 1, 5);
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(cached->GetCurrentFrame()->blocks[0].GetDeviceTexture(device), nullptr);
    ASSERT_NE(Block(a).GetDeviceTexture(device), nullptr);
    // The cached texture's block and a each hold one pooled texture.
    EXPECT_EQ(cls->cache.count, 2u);

    // Reset needs every default-pool texture gone, as on the real platform.
    d3d9::SetStrictReset(true);
    d3d9::ScriptCooperativeLevel(device, {D3DERR_DEVICENOTRESET, D3D_OK});
    // The script answers DEVICENOTRESET once and then OK, so the device resets; it succeeds only
    // because the listener emptied the cache and the pools first.
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(manager.CacheState(16 * 65536 + 1), 2);
    EXPECT_EQ(manager.GetMemoryUsed(), 0);
    EXPECT_EQ(cls->cache.count, 0u);
    EXPECT_EQ(s_TextureMemory.inUse, 0);
    EXPECT_EQ(Block(a).m_node, nullptr);
    // Drawn again after the reset, the block uploads anew.
    EXPECT_NE(Block(a).GetDeviceTexture(device), nullptr);
    // The listener and manager are locals of this test, while the graphics object lives until
    // TearDown, so the listener is detached here.
    graphic->SetDeviceListener(nullptr);
}

}  // namespace
