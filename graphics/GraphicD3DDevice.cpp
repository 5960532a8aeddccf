// CGraphicD3D's device: its creation in steps (presentation parameters,
// four attempts from hardware to the reference rasteriser, the objects made
// on it), the default-pool resources and render states a reset renews, and
// its release, loss and reset.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/Host.h"
#include "graphics/Desktop.h"
#include "graphics/DeviceListener.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "texture/PoolConfig.h"

namespace {

template <typename T>
void SafeRelease(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// A 32-bit desktop keeps its format for the back buffer; any other desktop
// gets 16-bit R5G6B5.
D3DFORMAT BackBufferFormat() {
    return FirstDesktop().mode.Format == D3DFMT_X8R8G8B8 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
}

}  // namespace

// ---- Device creation -------------------------------------------------------------

D3DPRESENT_PARAMETERS CGraphicD3D::PresentParameters(HWND window) const {
    // The back buffer covers the full-screen client area, not just the game.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<uint32_t>(std::max(GetSystemMetrics(SM_CXFULLSCREEN), 0));
    parameters.BackBufferHeight = static_cast<uint32_t>(std::max(GetSystemMetrics(SM_CYFULLSCREEN), 0));
    parameters.BackBufferFormat = BackBufferFormat();
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window;
    parameters.Windowed = m_screenMode <= 1 ? 1 : 0;
    parameters.EnableAutoDepthStencil = 0;
    parameters.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    parameters.FullScreen_RefreshRateInHz = 0;
    if (m_screenMode == 2) {
        const platform::DisplayMode& desktop = FirstDesktop().metrics;
        const bool desktopSmaller = desktop.width < m_width || desktop.height < m_height;
        parameters.FullScreen_RefreshRateInHz =
            desktopSmaller ? 65u : static_cast<uint32_t>(std::max(desktop.refreshRate, 0));
    }
    parameters.PresentationInterval = HostInSubFolderMode() ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                            : D3DPRESENT_INTERVAL_DEFAULT;
    return parameters;
}

bool CGraphicD3D::CreateDevice(HWND window) {
    static const struct {
        D3DDEVTYPE type;
        uint32_t behaviour;
    } kAttempts[] = {
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    const D3DPRESENT_PARAMETERS parameters = PresentParameters(window);
    for (const auto& attempt : kAttempts) {
        m_presentParameters = parameters;
        m_lastResult = m_direct3D->CreateDevice(D3DADAPTER_DEFAULT, attempt.type, window, attempt.behaviour,
                                                &m_presentParameters, &m_device);
        if (SUCCEEDED(m_lastResult) && m_device) return true;
        m_device = nullptr;
    }
    return false;
}

// ---- Device resources ------------------------------------------------------------

bool CGraphicD3D::CreateDeviceObjects() {
    if (FAILED(D3DXCreateSprite(m_device, &m_sprite)) || !m_sprite) {
        m_sprite = nullptr;
        return false;
    }
    if (!CreateWhiteTexture() || !CreateScreenshotSurface()) return false;
    ReadDeviceAbilities();
    CreateMaskAndTileTextures();
    ConfigureTexturePools();
    return CreateDeviceResources(true) && SetRenderStates();
}

bool CGraphicD3D::CreateWhiteTexture() {
    // Every texel opaque white; primitives stretch one of them.
    if (FAILED(m_device->CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_whiteTexture, nullptr)) ||
        !m_whiteTexture) {
        m_whiteTexture = nullptr;
        return false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(m_whiteTexture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return false;
    for (int row = 0; row < 16; ++row) {
        std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(row) * locked.Pitch, 0xFF, 16 * 2);
    }
    m_whiteTexture->UnlockRect(0);
    return true;
}

uint32_t CGraphicD3D::ScreenshotSurfaceWidth() const {
    return std::max<uint32_t>(kScreenshotWidth, m_presentParameters.BackBufferWidth);
}

uint32_t CGraphicD3D::ScreenshotSurfaceHeight() const {
    return std::max<uint32_t>(kScreenshotHeight, m_presentParameters.BackBufferHeight);
}

bool CGraphicD3D::CreateScreenshotSurface() {
    // At least 1920 x 1080 and always the whole back buffer, so every region
    // clipped to the back buffer fits.
    if (FAILED(m_device->CreateOffscreenPlainSurface(ScreenshotSurfaceWidth(), ScreenshotSurfaceHeight(),
                                                     BackBufferFormat(), D3DPOOL_SYSTEMMEM, &m_screenshotSurface,
                                                     nullptr)) ||
        !m_screenshotSurface) {
        m_screenshotSurface = nullptr;
        return false;
    }
    return true;
}

void CGraphicD3D::ReadDeviceAbilities() {
    m_caps = D3DCAPS9{};
    m_device->GetDeviceCaps(&m_caps);
    m_threeBlendStages = m_caps.MaxTextureBlendStages > 2 ? 1 : 0;
    m_dxt3Usable = SUCCEEDED(m_direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, BackBufferFormat(), 0,
                                                           D3DRTYPE_TEXTURE, D3DFMT_DXT3))
                       ? 1
                       : 0;
}

void CGraphicD3D::CreateMaskAndTileTextures() {
    // They only serve two drawing paths; without them those paths draw nothing.
    if (FAILED(m_device->CreateTexture(128, 128, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_maskTexture, nullptr))) {
        m_maskTexture = nullptr;
    }
    if (!m_threeBlendStages &&
        FAILED(m_device->CreateTexture(128, 128, 1, 0, m_dxt3Usable ? D3DFMT_DXT3 : D3DFMT_A4R4G4B4,
                                       D3DPOOL_MANAGED, &m_tileTexture, nullptr))) {
        m_tileTexture = nullptr;
    }
}

void CGraphicD3D::ConfigureTexturePools() {
    // The adapter's name decides the budget's quirks, its memory the pools' sizes.
    m_adapterIdentifier = D3DADAPTER_IDENTIFIER9{};
    m_direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &m_adapterIdentifier);
    m_adapterIdentifier.Description[sizeof m_adapterIdentifier.Description - 1] = '\0';
    m_availableTextureMemory = m_device->GetAvailableTextureMem();
    ConfigurePoolsForDevice(m_adapterIdentifier.Description, m_availableTextureMemory, m_dxt3Usable != 0,
                            &m_pacing.frameCounter);
}

bool CGraphicD3D::CreateDeviceResources(bool atCreation) {
    const D3DFORMAT backBufferFormat = m_presentParameters.BackBufferFormat;
    // Render textures A and B are optional: the light map and the effects
    // check for them.
    if (SUCCEEDED(m_device->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, backBufferFormat, D3DPOOL_DEFAULT,
                                          &m_renderTextureA, nullptr)) &&
        m_renderTextureA) {
        if (FAILED(m_renderTextureA->GetSurfaceLevel(0, &m_renderSurfaceA))) m_renderSurfaceA = nullptr;
    } else {
        m_renderTextureA = nullptr;
    }
    if (SUCCEEDED(m_device->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &m_renderTextureB, nullptr)) &&
        m_renderTextureB) {
        if (FAILED(m_renderTextureB->GetSurfaceLevel(0, &m_renderSurfaceB))) m_renderSurfaceB = nullptr;
    } else {
        m_renderTextureB = nullptr;
    }

    for (IDirect3DVertexBuffer9*& buffer : m_vertexBuffers) {
        if (FAILED(m_device->CreateVertexBuffer(kVertexBufferBytes, 0, kVertexFormat, D3DPOOL_DEFAULT, &buffer,
                                                nullptr)) ||
            !buffer) {
            buffer = nullptr;
            return false;
        }
    }
    m_vertexBufferIndex = 0;
    m_device->SetVertexShader(nullptr);

    if (CanRenderToTexture()) {
        static constexpr uint32_t kEffectSizes[kEffectTargets] = {32, 64, 128, 256, 256};
        for (int i = 0; i < kEffectTargets; ++i) {
            if (m_effectTargets[i]) continue;
            if (FAILED(m_device->CreateTexture(kEffectSizes[i], kEffectSizes[i], 1, D3DUSAGE_RENDERTARGET,
                                               D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &m_effectTargets[i], nullptr))) {
                m_effectTargets[i] = nullptr;
            } else {
                // New targets hold nothing: the cloud picture is rebuilt at once.
                m_cloudTargetsFresh = true;
            }
        }
    }

    if (!atCreation) return true;
    if (const char* family = CreatePoolStaging(m_device)) {
        const std::string text = std::string("CreateTexture ") + family + " D3DPOOL_SYSTEMMEM";
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK);
        return false;
    }
    return true;
}

bool CGraphicD3D::SetRenderStates() {
    IDirect3DDevice9* device = m_device;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 170);
    // Stage 0 modulates the texture by the vertex colour.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 1 is prepared for alpha from a second texture, and left off.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetRenderMode(7);
    SetRenderMode(11);
    if (FirstDesktop().mode.Format != D3DFMT_X8R8G8B8) device->SetRenderState(D3DRS_DITHERENABLE, 1);
    SafeRelease(m_backBuffer);
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_backBuffer)) || !m_backBuffer) {
        m_backBuffer = nullptr;
        return false;
    }
    if (m_sprite) m_sprite->OnResetDevice();
    SetRenderMode(0);
    return true;
}

// ---- Release, loss and reset ----------------------------------------------------

void CGraphicD3D::ReleaseDeviceResources() {
    ++m_resourceGeneration;
    SafeRelease(m_renderSurfaceA);
    SafeRelease(m_renderTextureA);
    SafeRelease(m_renderSurfaceB);
    SafeRelease(m_renderTextureB);
    SafeRelease(m_backBuffer);
    for (IDirect3DVertexBuffer9*& buffer : m_vertexBuffers) SafeRelease(buffer);
    for (IDirect3DTexture9*& target : m_effectTargets) SafeRelease(target);
}

void CGraphicD3D::ReleaseObjects() {
    // The writer reads the locked surface and fills the buffer: nothing is
    // released before it is idle.
    WaitForScreenshotWriter();
    m_deviceReady = 0;
    m_screenshotBuffer.reset();
    m_screenshotBufferSize = 0;
    ReleaseDeviceResources();
    // Empty every size class; the texture code's frame caches go with the device.
    ReleasePoolStaging();
    ResetPoolClasses();
    if (m_screenshotLocked && m_screenshotSurface) m_screenshotSurface->UnlockRect();
    m_screenshotLocked = false;
    SafeRelease(m_whiteTexture);
    SafeRelease(m_maskTexture);
    m_maskComposition = sMaskComposition_t{};
    SafeRelease(m_tileTexture);
    SafeRelease(m_sprite);
    SafeRelease(m_screenshotSurface);
    SafeRelease(m_device);
    SafeRelease(m_direct3D);
}

void CGraphicD3D::NotifyDeviceRestored() {
    if (m_deviceListener) m_deviceListener->OnDeviceRestored();
}

void CGraphicD3D::ReleaseDevice(bool restoreDisplayMode) {
    ReleaseObjects();
    if (CEngineHostInterface* host = GetHost()) host->OnDeviceReleased();
    if (restoreDisplayMode) ChangeDisplayMode(true);
}

int CGraphicD3D::CheckDevice() {
    if (!m_device) return 0;
    m_lastResult = m_device->TestCooperativeLevel();
    if (m_lastResult == D3D_OK) {
        // A device whose resources could not all be made (a failed Create)
        // is not ready either; the back buffer is taken last.
        m_deviceReady = m_backBuffer ? 1 : 0;
        return m_deviceReady;
    }
    // Only the success answer means ready: lost, not reset and every other
    // answer leave the object not ready.
    m_deviceReady = 0;
    if (m_lastResult == D3DERR_DEVICELOST) {
        if (CEngineHostInterface* host = GetHost()) host->OnDeviceLost();
        return 0;
    }
    if (m_lastResult != D3DERR_DEVICENOTRESET) return 0;

    WaitForScreenshotWriter();
    ReleaseDeviceResources();
    // The pools' device textures live in the default pool, which a reset
    // needs empty; blocks upload again on their next draw.
    ResetPoolClasses();
    if (m_sprite) m_sprite->OnLostDevice();
    m_lastResult = m_device->Reset(&m_presentParameters);
    if (SUCCEEDED(m_lastResult)) {
        NotifyDeviceRestored();
        if (CEngineHostInterface* host = GetHost()) host->OnDeviceReset(&m_presentParameters);
        if (CreateDeviceResources(false) && SetRenderStates()) {
            m_deviceReady = 1;
            return 1;
        }
        // The reset device cannot hold its resources: start again from scratch.
    }
    if (!RecreateDevice()) return 0;
    if (CEngineHostInterface* host = GetHost()) host->OnDeviceRecreated();
    NotifyDeviceRestored();
    return 1;
}

int CGraphicD3D::RecreateDevice() {
    ReleaseDevice(false);
    return Create(m_window, m_width, m_height, m_screenMode, m_useGivenSize, false);
}

int CGraphicD3D::ChangeSize(int width, int height) {
    if (width == m_width && height == m_height) return 1;
    ReleaseDevice(false);
    return Create(m_window, width, height, m_screenMode, m_useGivenSize, true);
}
