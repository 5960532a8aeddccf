/*
 * Builds a software Direct3D 9 device on its own. It uses a fixed fake window handle, windowed
 * present parameters with one lockable back buffer, and an adapter set up so that it needs no
 * desktop configuration.
 */
#include "testing/SoftwareDevice.h"

#include "platform/d3d9/D3D9TestHooks.h"

namespace testsupport {

// A constant non-null handle, so the present parameters and CreateDevice always name the same
// window.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5000)); }

D3DPRESENT_PARAMETERS PresentParameters(uint32_t width, uint32_t height, D3DFORMAT format) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = FakeWindow();
    pp.Windowed = 1;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return pp;
}

void UseFixedAdapter() {
    platform::d3d9::ResetD3D9Hooks();
    platform::d3d9::AdapterConfig config;
    config.followDisplayModel = false;
    // The adapter config is set after the reset, so that the reset does not undo it.
    platform::d3d9::SetAdapterConfig(config);
}

IDirect3DDevice9* CreateDevice(IDirect3D9* d3d, uint32_t width, uint32_t height, D3DFORMAT format) {
    D3DPRESENT_PARAMETERS pp = PresentParameters(width, height, format);
    IDirect3DDevice9* created = nullptr;
    // On failure the result is null; on success the caller holds the returned device's reference.
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &created)))
        return nullptr;
    return created;
}

}  // namespace testsupport
