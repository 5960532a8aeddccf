// Fixture for the software device tests: a Direct3D object and a small device
// on a stand-in window, plus helpers to fill textures and draw quads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "testing/SoftwareDevice.h"

namespace d3d9test {

constexpr uint32_t kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

using testsupport::FakeWindow;
using testsupport::PresentParameters;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UseFixedAdapter();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        device = MakeDevice(32, 32, D3DFMT_X8R8G8B8);
        ASSERT_NE(device, nullptr);
        UseVertexAlpha();
    }

    // Stage 0 alpha = texture x diffuse (the platform's default takes the
    // texture's alpha alone, which is opaque white when none is bound).
    void UseVertexAlpha() { device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE); }

    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
        platform::d3d9::ResetD3D9Hooks();
        using platform::d3d9::LiveObjects;
        using platform::d3d9::ObjectKind;
        EXPECT_EQ(LiveObjects(ObjectKind::Device), 0);
        EXPECT_EQ(LiveObjects(ObjectKind::Texture), 0);
        EXPECT_EQ(LiveObjects(ObjectKind::Surface), 0);
        EXPECT_EQ(LiveObjects(ObjectKind::VertexBuffer), 0);
        EXPECT_EQ(LiveObjects(ObjectKind::Direct3D), 0);
    }

    IDirect3DDevice9* MakeDevice(uint32_t width, uint32_t height, D3DFORMAT format) {
        return testsupport::CreateDevice(d3d, width, height, format);
    }

    void ReplaceDevice(uint32_t width, uint32_t height, D3DFORMAT format) {
        device->Release();
        device = MakeDevice(width, height, format);
        ASSERT_NE(device, nullptr);
        UseVertexAlpha();
    }

    // A managed texture filled with ARGB pixels (converted to `format`).
    IDirect3DTexture9* MakeTexture(uint32_t width, uint32_t height, D3DFORMAT format,
                                   const std::vector<uint32_t>& argb, D3DPOOL pool = D3DPOOL_MANAGED);

    // Axis-aligned quad from pixel-corner (x0, y0) to (x1, y1) (so pixel
    // centres are covered exactly), texture coordinates u0..u1, v0..v1.
    HRESULT DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float u0 = 0, float v0 = 0,
                     float u1 = 1, float v1 = 1);

    uint32_t Pixel(int x, int y) {
        return platform::d3d9::ReadPixel(platform::d3d9::CurrentRenderTarget(device), x, y);
    }

    void ClearTo(D3DCOLOR color) { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK); }

    void SetBlend(uint32_t source, uint32_t destination) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, source);
        device->SetRenderState(D3DRS_DESTBLEND, destination);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// Channel c (0 blue, 1 green, 2 red, 3 alpha) of an ARGB colour.
inline int Channel(uint32_t argb, int c) { return static_cast<int>((argb >> (8 * c)) & 0xFF); }

// True when every channel differs by at most `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(Channel(a, c) - Channel(b, c)) > tolerance) return false;
    return true;
}

}  // namespace d3d9test
