// The sprite object on the software device: texel-exact unscaled draws,
// scaling, rotation about a centre, a sheared matrix, the device's states,
// the stage-0 binding, call order, device loss and the object's protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/Window.h"
#include "testing/SoftwareDevice.h"

namespace {

using platform::d3d9::ReadSurface;

// Both the back buffer and the window client area are kSize pixels square. ExpectScreen reads
// pixel (x, y) from screen[y * kSize + x], so it relies on this row layout.
constexpr int kSize = 64;
// Every pixel the sprite does not touch reads back as this value after the fixture clears the back
// buffer.
constexpr uint32_t kBlack = 0xFF000000u;

// Texel (i, j) of the test textures: every texel differs.
uint32_t Texel(int i, int j) { return 0xFF000000u | (i * 16 + 1) << 16 | (j * 16 + 1) << 8 | 0x40; }

// Each test starts with a 64-pixel back buffer cleared to kBlack, with a scene open and the sprite
// already inside a batch. Textures made through MakeTexture are released for the test.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are reset first so that draw counters, live-sprite counts and forced creation
        // failures from an earlier test do not carry into this one.
        platform::d3d9::ResetD3D9Hooks();
        platform::d3dx::ResetD3DXHooks();
        platform::WindowCreateInfo info;
        info.style = WS_POPUP | WS_VISIBLE;
        info.clientWidth = kSize;
        info.clientHeight = kSize;
        m_window = platform::CreateHostWindow(info);
        ASSERT_NE(m_window, nullptr);
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = testsupport::PresentParameters(kSize, kSize, D3DFMT_X8R8G8B8);
        pp.hDeviceWindow = m_window;
        ASSERT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
                  D3D_OK);
        // The sprite needs the device, so it is created after it. Begin comes last, which puts
        // every test inside a batch from the start; ObjectProtocol depends on this.
        ASSERT_EQ(D3DXCreateSprite(m_device, &m_sprite), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_sprite->Begin(), D3D_OK);
    }

    void TearDown() override {
        // Textures go first, then the sprite, then the device and the Direct3D object, so no
        // object outlives the one it was made from.
        for (IDirect3DTexture9* t : m_textures) t->Release();
        if (m_sprite) m_sprite->Release();
        if (m_device) {
            // This closes the scene that SetUp opened. A test that ends its scene early must
            // reopen it, as HeadlessPresentShowsTheBackBuffer does.
            m_device->EndScene();
            m_device->Release();
        }
        if (m_d3d) m_d3d->Release();
        DestroyWindow(m_window);
        // Any sprite that a test created and did not release leaves this count above zero.
        EXPECT_EQ(platform::d3dx::LiveSprites(), 0);
    }

    // Creates a one-level A8R8G8B8 texture and records it for release. Unless it is a render
    // target, the texture is filled by calling texel(i, j) for every texel. Render targets are
    // returned before the lock, so their callback may be empty, as the render-target draw passes
    // nullptr.
    IDirect3DTexture9* MakeTexture(int w, int h, const std::function<uint32_t(int, int)>& texel,
                                   D3DPOOL pool = D3DPOOL_MANAGED, uint32_t usage = 0) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture(w, h, 1, usage, D3DFMT_A8R8G8B8, pool, &t, nullptr), D3D_OK);
        // If creation failed, the EXPECT above has already recorded it, and the caller gets null.
        if (!t) return nullptr;
        m_textures.push_back(t);
        if (usage & D3DUSAGE_RENDERTARGET) return t;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int j = 0; j < h; ++j) {
            // Rows are Pitch bytes apart, and that can be more than w * 4, so each row start is
            // computed from Pitch.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch);
            for (int i = 0; i < w; ++i) row[i] = texel(i, j);
        }
        t->UnlockRect(0);
        return t;
    }

    std::vector<uint32_t> Screen() { return ReadSurface(platform::d3d9::CurrentBackBuffer(m_device)); }

    // Compares the back buffer with `expected` (called per pixel).
    void ExpectScreen(const std::function<uint32_t(int, int)>& expected) {
        auto screen = Screen();
        ASSERT_EQ(screen.size(), static_cast<size_t>(kSize * kSize));
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                uint32_t want = expected(x, y), got = screen[y * kSize + x];
                // The counter rises only on a mismatch. The first five wrong pixels are reported
                // in full, and the total is checked below.
                if (want != got && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
    }

    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    ID3DXSprite* m_sprite = nullptr;
    // The fixture owns these textures; TearDown releases each one once.
    std::vector<IDirect3DTexture9*> m_textures;
};

TEST_F(SpriteTest, UnscaledDrawsAreTexelExact) {
    IDirect3DTexture9* tex = MakeTexture(8, 6, Texel);
    struct Case {
        int x, y;
        bool hasRect;
        RECT rect;
    };
    // The texture is 8 by 6 texels. The rect {2, 1, 6, 5} takes a 4 by 4 block starting at texel
    // (2, 1). The clipped cases check that only the part on screen is drawn.
    const Case cases[] = {
        {5, 7, false, {}},
        {20, 30, true, {2, 1, 6, 5}},
        {-3, -2, false, {}},               // clipped at the top-left
        {60, 61, false, {}},               // clipped at the bottom-right
        {40, 10, true, {7, 5, 8, 6}},      // a single texel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        D3DXVECTOR2 at(static_cast<float>(c.x), static_cast<float>(c.y));
        ASSERT_EQ(m_sprite->Draw(tex, c.hasRect ? &c.rect : nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu),
                  D3D_OK);
        // Without a rect, the whole texture is the source.
        RECT r = c.hasRect ? c.rect : RECT{0, 0, 8, 6};
        ExpectScreen([&](int x, int y) {
            // Each screen pixel is mapped back to a source texel. For the case at (20, 30) with
            // rect {2, 1, 6, 5}, pixel (20, 30) gives i=2, j=1, the rect's corner, and pixel (24,
            // 30) gives i=6, which equals right and so is black. For (-3, -2), pixel (0, 0) gives
            // texel (3, 2).
            int i = x - c.x + r.left, j = y - c.y + r.top;
            bool inside = i >= r.left && i < r.right && j >= r.top && j < r.bottom;
            return inside ? Texel(i, j) : kBlack;
        });
    }
    // Unscaled draws at whole pixels take the device's blit path.
    EXPECT_EQ(platform::d3d9::GetDrawStats(m_device).spriteBlits, 5u);
}

TEST_F(SpriteTest, DrawTransformWithATranslationMatchesDraw) {
    IDirect3DTexture9* tex = MakeTexture(8, 8, Texel);
    D3DXMATRIX m;
    // A pure translation by (12, 3) must give the same 8 by 8 block as Draw at position (12, 3).
    D3DXMatrixTranslation(&m, 12, 3, 0);
    ASSERT_EQ(m_sprite->DrawTransform(tex, nullptr, &m, 0xFFFFFFFFu), D3D_OK);
    ExpectScreen([](int x, int y) {
        return x >= 12 && x < 20 && y >= 3 && y < 11 ? Texel(x - 12, y - 3) : kBlack;
    });
}

TEST_F(SpriteTest, ScalingStretchesTexels) {
    IDirect3DTexture9* tex = MakeTexture(4, 4, Texel);
    D3DXVECTOR2 scale(2, 3), at(10, 10);
    ASSERT_EQ(m_sprite->Draw(tex, nullptr, &scale, nullptr, 0.0f, &at, 0xFFFFFFFFu), D3D_OK);
    ExpectScreen([](int x, int y) {
        int dx = x - 10, dy = y - 10;
        // The 4 by 4 texture becomes an 8 by 12 block. For example, pixel (15, 20) has dx=5 and
        // dy=10, which selects texel (2, 3).
        return dx >= 0 && dx < 8 && dy >= 0 && dy < 12 ? Texel(dx / 2, dy / 3) : kBlack;
    });
}

TEST_F(SpriteTest, RotationTurnsAboutTheCentre) {
    IDirect3DTexture9* tex = MakeTexture(4, 4, Texel);
    D3DXVECTOR2 centre(2, 2), at(10, 10);
    // A quarter turn clockwise on screen: texel (i, j) lands on (13 - j, 10 + i).
    ASSERT_EQ(m_sprite->Draw(tex, nullptr, nullptr, &centre, D3DX_PI / 2, &at, 0xFFFFFFFFu), D3D_OK);
    ExpectScreen([](int x, int y) {
        // This inverts the mapping stated above. Texel (0, 0) lands on pixel (13, 10), and texel
        // (3, 3) lands on pixel (10, 13).
        int i = y - 10, j = 13 - x;
        return i >= 0 && i < 4 && j >= 0 && j < 4 ? Texel(i, j) : kBlack;
    });
    // A half turn about the same centre: the picture upside down in place.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    ASSERT_EQ(m_sprite->Draw(tex, nullptr, nullptr, &centre, D3DX_PI, &at, 0xFFFFFFFFu), D3D_OK);
    ExpectScreen([](int x, int y) {
        // After a half turn, texel (0, 0) lands on pixel (13, 13) and texel (3, 3) on pixel (10,
        // 10), inside the same block from 10 to 13.
        int i = 13 - x, j = 13 - y;
        return i >= 0 && i < 4 && j >= 0 && j < 4 ? Texel(i, j) : kBlack;
    });
}

TEST_F(SpriteTest, ShearedMatrixMovesColumns) {
    IDirect3DTexture9* tex = MakeTexture(4, 4, Texel);
    // First row (1, 0.5): each column moves down by half its x.
    D3DXMATRIX m(1, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 20, 0, 1);
    ASSERT_EQ(m_sprite->DrawTransform(tex, nullptr, &m, 0xFFFFFFFFu), D3D_OK);
    ExpectScreen([](int x, int y) {
        // The expected image is sampled at pixel centres. Pixel (23, 22) gives s=3.5 and
        // t=2.5-1.75=0.75, which is texel (3, 0). Pixel (23, 21) gives t=-0.25, which is black.
        float s = x + 0.5f - 20, t = y + 0.5f - 20 - 0.5f * s;
        if (s < 0 || s >= 4 || t < 0 || t >= 4) return kBlack;
        return Texel(static_cast<int>(s), static_cast<int>(std::floor(t)));
    });
}

TEST_F(SpriteTest, DrawsUseTheDeviceStatesAndKeepTheStage0Binding) {
    // The green texture is bound to stage 0 before the draws, to show that the draws leave this
    // binding as it was.
    IDirect3DTexture9* bound = MakeTexture(4, 4, [](int, int) { return 0xFF00FF00u; });
    IDirect3DTexture9* red = MakeTexture(4, 4, [](int, int) { return 0xFFFF0000u; });
    ASSERT_EQ(m_device->SetTexture(0, bound), D3D_OK);

    // Blending with half alpha from the colour over a blue background.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // With these settings, alpha is the texture's alpha times the colour's alpha. The red
    // texture's alpha of 0xFF times the colour's 0x80 gives about one half.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    D3DXVECTOR2 at(0, 0);
    ASSERT_EQ(m_sprite->Draw(red, nullptr, nullptr, nullptr, 0.0f, &at, 0x80FFFFFFu), D3D_OK);
    EXPECT_EQ(platform::d3d9::BoundTexture(m_device, 0), bound);
    uint32_t p = platform::d3d9::ReadPixel(platform::d3d9::CurrentBackBuffer(m_device), 1, 1);
    // Half red over a blue background gives red of about 255 * 0.502, which is 128, and blue of
    // about 127, with no green. The range of plus or minus 1 allows for rounding.
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 128, 1);
    EXPECT_EQ(p >> 8 & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);

    // Stage 1 taking alpha from its own (transparent) texture: nothing shows.
    IDirect3DTexture9* clear = MakeTexture(4, 4, [](int, int) { return 0x00FFFFFFu; });
    m_device->SetTexture(1, clear);
    // Blending is still enabled from above. Stage 1 passes the colour through but takes its alpha
    // from a texture whose alpha is zero. The draw therefore adds nothing, and pixel (11, 11)
    // keeps the blue background.
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DXVECTOR2 at2(10, 10);
    ASSERT_EQ(m_sprite->Draw(red, nullptr, nullptr, nullptr, 0.0f, &at2, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(platform::d3d9::ReadPixel(platform::d3d9::CurrentBackBuffer(m_device), 11, 11), 0xFF0000FFu);
    // The sprite's draw must leave both stage bindings exactly as the test set them.
    EXPECT_EQ(platform::d3d9::BoundTexture(m_device, 0), bound);
    EXPECT_EQ(platform::d3d9::BoundTexture(m_device, 1), clear);
    // Both stages are unbound here, before TearDown releases the textures.
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
}

TEST_F(SpriteTest, DrawsHappenInCallOrderOnTheCurrentTarget) {
    IDirect3DTexture9* a = MakeTexture(8, 8, [](int, int) { return 0xFFFF0000u; });
    IDirect3DTexture9* b = MakeTexture(8, 8, [](int, int) { return 0xFF00FF00u; });
    // Texture a covers pixels 0 to 7. Texture b, drawn second, covers pixels 4 to 11. Pixel (2, 2)
    // is only under a, while pixel (5, 5) is under both and shows b because b was drawn last.
    D3DXVECTOR2 p1(0, 0), p2(4, 4);
    m_sprite->Draw(a, nullptr, nullptr, nullptr, 0.0f, &p1, 0xFFFFFFFFu);
    m_sprite->Draw(b, nullptr, nullptr, nullptr, 0.0f, &p2, 0xFFFFFFFFu);
    auto screen = Screen();
    EXPECT_EQ(screen[2 * kSize + 2], 0xFFFF0000u);
    EXPECT_EQ(screen[5 * kSize + 5], 0xFF00FF00u);

    // Into a render-target texture, then back.
    IDirect3DTexture9* target = MakeTexture(16, 16, nullptr, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface9* back = platform::d3d9::CurrentBackBuffer(m_device);
    // A reference is held on the back buffer while another surface is the target, so it can be
    // bound again afterwards; it is released once it is rebound.
    back->AddRef();
    m_device->SetRenderTarget(0, surface);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    m_sprite->Draw(b, nullptr, nullptr, nullptr, 0.0f, &p1, 0xFFFFFFFFu);
    m_device->SetRenderTarget(0, back);
    back->Release();
    auto rt = platform::d3d9::ReadTexture(target);
    ASSERT_EQ(rt.size(), 256u);
    // Drawn at (0, 0), texture b covers pixels 0 to 7 of the target, so (7, 7) is green and (8, 8)
    // keeps the clear colour.
    EXPECT_EQ(rt[7 * 16 + 7], 0xFF00FF00u);
    EXPECT_EQ(rt[8 * 16 + 8], 0xFF000000u);
    surface->Release();
}

TEST_F(SpriteTest, NothingIsDrawnWhileLost) {
    IDirect3DTexture9* tex = MakeTexture(4, 4, Texel);
    D3DXVECTOR2 at(1, 1);
    // While the sprite is lost, it reports being out of its batch. Draw still succeeds but leaves
    // the screen untouched.
    ASSERT_EQ(m_sprite->OnLostDevice(), D3D_OK);
    EXPECT_TRUE(m_sprite->IsLost());
    EXPECT_FALSE(m_sprite->IsInBatch());
    EXPECT_EQ(m_sprite->Draw(tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), D3D_OK);
    ExpectScreen([](int, int) { return kBlack; });

    ASSERT_EQ(m_sprite->OnResetDevice(), D3D_OK);
    // After the reset, Draw works again without a new Begin. Texel (0, 0) lands on pixel (1, 1).
    EXPECT_EQ(m_sprite->Draw(tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(Screen()[1 * kSize + 1], Texel(0, 0));

    // A device that is not ready draws nothing either.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    // With the device's cooperative level set to lost, Draw returns D3D_OK but draws nothing. The
    // level is restored before the read-back and before TearDown.
    platform::d3d9::SetCooperativeLevel(m_device, D3DERR_DEVICELOST);
    EXPECT_EQ(m_sprite->Draw(tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), D3D_OK);
    platform::d3d9::SetCooperativeLevel(m_device, D3D_OK);
    ExpectScreen([](int, int) { return kBlack; });
}

TEST_F(SpriteTest, ObjectProtocol) {
    IDirect3DTexture9* tex = MakeTexture(4, 4, Texel);
    EXPECT_TRUE(m_sprite->IsInBatch());
    // SetUp already called Begin, so a second Begin is refused. End succeeds once and is refused
    // the second time.
    EXPECT_EQ(m_sprite->Begin(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_sprite->End(), D3D_OK);
    EXPECT_EQ(m_sprite->End(), D3DERR_INVALIDCALL);

    // Outside a batch a draw is drawn all the same.
    D3DXVECTOR2 at(0, 0);
    EXPECT_EQ(m_sprite->Draw(tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(Screen()[0], Texel(0, 0));
    // A null texture or a null matrix makes the call invalid.
    EXPECT_EQ(m_sprite->Draw(nullptr, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_sprite->DrawTransform(tex, nullptr, nullptr, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    // This rect has zero width, since left and right are both 2. The draw succeeds, and pixel (30,
    // 30) stays black.
    RECT empty{2, 2, 2, 4};
    D3DXVECTOR2 far(30, 30);
    EXPECT_EQ(m_sprite->Draw(tex, &empty, nullptr, nullptr, 0.0f, &far, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(Screen()[30 * kSize + 30], kBlack);

    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(m_sprite->GetDevice(&device), D3D_OK);
    EXPECT_EQ(device, m_device);
    // GetDevice hands back a reference, and the caller must release it.
    device->Release();
    EXPECT_EQ(m_sprite->GetDevice(nullptr), D3DERR_INVALIDCALL);
    // The fixture holds the only reference, so AddRef gives 2 and Release brings the count back to
    // 1.
    EXPECT_EQ(m_sprite->AddRef(), 2u);
    EXPECT_EQ(m_sprite->Release(), 1u);

    // The output is preset to a non-null value, so the test can see the failure write null into
    // it.
    ID3DXSprite* other = reinterpret_cast<ID3DXSprite*>(1);
    EXPECT_EQ(D3DXCreateSprite(nullptr, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(D3DXCreateSprite(m_device, nullptr), D3DERR_INVALIDCALL);
    // With this setting, the next creation succeeds, the one after returns E_OUTOFMEMORY and
    // writes null, and the third succeeds again.
    platform::d3dx::FailCreateSprite(1, 1);
    ASSERT_EQ(D3DXCreateSprite(m_device, &other), D3D_OK);
    // Two sprites are live: the fixture's and this one.
    EXPECT_EQ(platform::d3dx::LiveSprites(), 2);
    other->Release();
    EXPECT_EQ(D3DXCreateSprite(m_device, &other), E_OUTOFMEMORY);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(D3DXCreateSprite(m_device, &other), D3D_OK);
    other->Release();
    // Only the fixture's sprite remains, and TearDown releases it so the count reaches 0.
    EXPECT_EQ(platform::d3dx::LiveSprites(), 1);
}

}  // namespace

namespace {

// The device's Present through the headless presenter: the window's picture
// equals the back buffer, and the back buffer stays as it was.
TEST_F(SpriteTest, HeadlessPresentShowsTheBackBuffer) {
    IDirect3DTexture9* tex = MakeTexture(16, 16, Texel);
    D3DXVECTOR2 scale(1.5f, 1.5f), at(7, 9);
    // The scale and the 0.3 radian turn keep this draw off the plain blit path.
    m_sprite->Draw(tex, nullptr, &scale, nullptr, 0.3f, &at, 0xFFFFFFFFu);
    // The batch and the scene are closed before Present. BeginScene at the end reopens the scene
    // so that TearDown's EndScene has one to close.
    m_sprite->End();
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    platform::PresentedImage image;
    ASSERT_TRUE(platform::GetPresentedImage(m_window, &image));
    // This is the first Present for this window.
    EXPECT_EQ(image.presentCount, 1u);
    auto back = Screen();
    EXPECT_EQ(image.pixels, back);
    EXPECT_NE(back[12 * kSize + 12], kBlack);

    // A part of the back buffer into another window.
    platform::WindowCreateInfo info;
    info.style = WS_POPUP | WS_VISIBLE;
    info.clientWidth = 20;
    info.clientHeight = 10;
    HWND other = platform::CreateHostWindow(info);
    // The source and destination are both 20 by 10, so the copy is one to one: window pixel (x, y)
    // is back-buffer pixel (x + 5, y + 6).
    RECT src{5, 6, 25, 16}, dst{0, 0, 20, 10};
    ASSERT_EQ(m_device->Present(&src, &dst, other, nullptr), D3D_OK);
    ASSERT_TRUE(platform::GetPresentedImage(other, &image));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixels[y * 20 + x], back[(y + 6) * kSize + x + 5]);
    // Present must leave the back buffer unchanged.
    EXPECT_EQ(Screen(), back);
    DestroyWindow(other);
    m_device->BeginScene();
}

}  // namespace
