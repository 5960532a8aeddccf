/*
 * Carries out the two DeviceTest helpers that need more than one line. MakeTexture fills a
 * single-level texture from ARGB pixels, converting each pixel to the texture format. DrawQuad
 * draws a screen-space quad through DrawPrimitiveUP. Default-pool textures cannot be locked, so
 * MakeTexture fills a system-memory copy and moves it across with UpdateTexture.
 */
#include "D3D9TestSupport.h"

#include <cstring>

namespace d3d9test {

namespace {

// Keeps the top four bits of each ARGB channel; for example 0xFF336699 becomes 0xF369.
uint16_t To4444(uint32_t c) {
    return static_cast<uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                                 ((c >> 4) & 0x000F));
}
// Drops alpha and keeps the top 5, 6 and 5 bits of red, green and blue, so 0xFFFFFFFF becomes
// 0xFFFF.
uint16_t To565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

}  // namespace

IDirect3DTexture9* DeviceTest::MakeTexture(uint32_t width, uint32_t height, D3DFORMAT format,
                                           const std::vector<uint32_t>& argb, D3DPOOL pool) {
    IDirect3DTexture9* texture = nullptr;
    D3DPOOL createPool = pool == D3DPOOL_DEFAULT ? D3DPOOL_SYSTEMMEM : pool;
    if (FAILED(device->CreateTexture(width, height, 1, 0, format, createPool, &texture, nullptr))) return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts Pitch bytes after the previous one, not width times the pixel size.
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t c = argb[y * width + x];
            if (format == D3DFMT_A4R4G4B4) reinterpret_cast<uint16_t*>(row)[x] = To4444(c);
            else if (format == D3DFMT_R5G6B5) reinterpret_cast<uint16_t*>(row)[x] = To565(c);
            else reinterpret_cast<uint32_t*>(row)[x] = c;
        }
    }
    texture->UnlockRect(0);
    // For the default pool, the filled system-memory copy is uploaded into a new default-pool
    // texture and then released. On failure the result is nullptr.
    if (pool != D3DPOOL_DEFAULT) return texture;
    IDirect3DTexture9* target = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_DEFAULT, &target, nullptr)) ||
        FAILED(device->UpdateTexture(texture, target))) {
        if (target) target->Release();
        target = nullptr;
    }
    texture->Release();
    return target;
}

HRESULT DeviceTest::DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float u0, float v0, float u1,
                             float v1) {
    // The 0.5 offset puts the edges on pixel boundaries, so a quad from 0 to 4 covers pixels 0 to
    // 3. The strip order is top-left, top-right, bottom-left, bottom-right.
    D3D9ScreenVertex v[4] = {
        {x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, color, u0, v0},
        {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, color, u1, v0},
        {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, color, u0, v1},
        {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, color, u1, v1},
    };
    device->SetFVF(kFvf);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(D3D9ScreenVertex));
}

}  // namespace d3d9test
