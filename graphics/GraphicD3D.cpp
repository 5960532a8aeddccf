#include "graphics/GraphicD3D.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Host.h"
#include "graphics/DeviceListener.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "texture/PoolConfig.h"

namespace {

// "D3D设备未创建！"
constexpr char kNoDeviceReport[] = "D3D\xC9\xE8\xB1\xB8\xCE\xB4\xB4\xB4\xBD\xA8\xA3\xA1";
// "你的机器不支持%d*%d分辨率,是否改用窗口模式?"
constexpr char kResolutionQuestion[] =
    "\xC4\xE3\xB5\xC4\xBB\xFA\xC6\xF7\xB2\xBB\xD6\xA7\xB3\xD6%d*%d\xB7\xD6\xB1\xE6\xC2\xCA,"
    "\xCA\xC7\xB7\xF1\xB8\xC4\xD3\xC3\xB4\xB0\xBF\xDA\xC4\xA3\xCA\xBD?";

// The desktop as found at the first Create of the process; restoring the
// display returns to it.
bool s_desktopQueried = false;
D3DDISPLAYMODE s_desktopMode{};
platform::DisplayMode s_desktopMetrics{};

template <typename T>
void SafeRelease(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

CEngineHostInterface* Host() { return GetHost(); }

bool HostInSubFolderMode() {
    CEngineHostInterface* host = Host();
    return host && host->IsSubFolderMode();
}

bool CurrentDesktop(platform::DisplayMode* mode) {
    DEVMODEA settings;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &settings)) return false;
    mode->bitsPerPixel = static_cast<int>(settings.dmBitsPerPel);
    mode->width = static_cast<int>(settings.dmPelsWidth);
    mode->height = static_cast<int>(settings.dmPelsHeight);
    mode->refreshRate = static_cast<int>(settings.dmDisplayFrequency);
    return true;
}

std::vector<platform::DisplayMode> EnumerateDisplayModes() {
    std::vector<platform::DisplayMode> modes;
    DEVMODEA mode;
    for (uint32_t i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        modes.push_back({static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmPelsWidth),
                         static_cast<int>(mode.dmPelsHeight), static_cast<int>(mode.dmDisplayFrequency)});
    }
    return modes;
}

// Copies 'text' into a report buffer of kDeviceReportBufferSize bytes,
// never cutting a GBK character in two.
void CopyReport(const std::string& text, char* buffer) {
    const size_t limit = static_cast<size_t>(kDeviceReportBufferSize) - 1;
    size_t length = 0;
    while (length < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[length]);
        const size_t step = (c >= 0x81 && c <= 0xFE && length + 1 < text.size()) ? 2 : 1;
        if (length + step > limit) break;
        length += step;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

void CGraphicD3D::ForgetDesktop() { s_desktopQueried = false; }

CGraphicD3D::CGraphicD3D() { SetFps(50); }

CGraphicD3D::~CGraphicD3D() {
    // The writer may still read the locked screenshot surface: it finishes
    // and stops before the device goes.
    if (m_screenshotWriter) m_screenshotWriter->Stop();
    // The host hears of the release only when there was something to release
    // (it may already be gone when the engine is torn down without a device).
    if (m_direct3D) {
        ReleaseDevice(true);
    } else {
        ChangeDisplayMode(true);
    }
}

// ---- Creation ------------------------------------------------------------------

int CGraphicD3D::Create(HWND window, int width, int height, int screenMode, int useGivenSize,
                        bool changeDisplayMode) {
    // A second Create replaces the first device (or what a failed Create
    // left) instead of leaking it; the host hears of the release as usual.
    if (m_direct3D) ReleaseDevice(false);

    if (!useGivenSize) {
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    m_window = window;
    m_width = width;
    m_height = height;
    m_screenMode = screenMode;
    m_useGivenSize = useGivenSize;

    m_direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_direct3D) return 0;
    if (!s_desktopQueried) {
        if (FAILED(m_direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &s_desktopMode))) return 0;
        if (!CurrentDesktop(&s_desktopMetrics)) return 0;
        s_desktopQueried = true;
    }

    if (m_screenMode != 2 && m_useGivenSize) {
        if (changeDisplayMode && !ChangeDisplayMode(false)) {
            if (m_screenMode != 0) {
                char text[256];
                std::snprintf(text, sizeof text, kResolutionQuestion, m_width, m_height);
                if (MessageBoxA(window, text, nullptr, MB_YESNO) == IDYES) {
                    // Only a host's client folder keeps launcher settings.
                    CEngineHostInterface* host = Host();
                    if (host && host->GetClientFolder() && m_launcherWriter) m_launcherWriter("FullScreen", "No");
                    m_screenMode = 0;
                    ChangeDisplayMode(false);
                }
            }
            return 0;
        }
        SetWindowStyle(window, m_width, m_height, m_screenMode == 1);
    }

    // The back buffer covers the full-screen client area, not just the game.
    const D3DFORMAT backBufferFormat = s_desktopMode.Format == D3DFMT_X8R8G8B8 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<uint32_t>(std::max(GetSystemMetrics(SM_CXFULLSCREEN), 0));
    parameters.BackBufferHeight = static_cast<uint32_t>(std::max(GetSystemMetrics(SM_CYFULLSCREEN), 0));
    parameters.BackBufferFormat = backBufferFormat;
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
        const bool desktopSmaller = s_desktopMetrics.width < m_width || s_desktopMetrics.height < m_height;
        parameters.FullScreen_RefreshRateInHz =
            desktopSmaller ? 65u : static_cast<uint32_t>(std::max(s_desktopMetrics.refreshRate, 0));
    }
    parameters.PresentationInterval = HostInSubFolderMode() ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                            : D3DPRESENT_INTERVAL_DEFAULT;

    static const struct {
        D3DDEVTYPE type;
        uint32_t behaviour;
    } kAttempts[] = {
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const auto& attempt : kAttempts) {
        m_presentParameters = parameters;
        m_lastResult = m_direct3D->CreateDevice(D3DADAPTER_DEFAULT, attempt.type, window, attempt.behaviour,
                                                &m_presentParameters, &m_device);
        if (SUCCEEDED(m_lastResult) && m_device) break;
        m_device = nullptr;
    }
    if (!m_device) return 0;

    if (FAILED(D3DXCreateSprite(m_device, &m_sprite)) || !m_sprite) {
        m_sprite = nullptr;
        return 0;
    }

    // The white texture: every texel opaque white; primitives stretch one of them.
    if (FAILED(m_device->CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_whiteTexture, nullptr)) ||
        !m_whiteTexture) {
        m_whiteTexture = nullptr;
        return 0;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(m_whiteTexture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return 0;
    for (int row = 0; row < 16; ++row) {
        std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(row) * locked.Pitch, 0xFF, 16 * 2);
    }
    m_whiteTexture->UnlockRect(0);

    // The screenshot surface holds at least 1920 x 1080 and always the whole
    // back buffer, so every region clipped to the back buffer fits.
    const uint32_t shotWidth = std::max<uint32_t>(kScreenshotWidth, m_presentParameters.BackBufferWidth);
    const uint32_t shotHeight = std::max<uint32_t>(kScreenshotHeight, m_presentParameters.BackBufferHeight);
    if (FAILED(m_device->CreateOffscreenPlainSurface(shotWidth, shotHeight, backBufferFormat, D3DPOOL_SYSTEMMEM,
                                                     &m_screenshotSurface, nullptr)) ||
        !m_screenshotSurface) {
        m_screenshotSurface = nullptr;
        return 0;
    }

    m_caps = D3DCAPS9{};
    m_device->GetDeviceCaps(&m_caps);
    m_threeBlendStages = m_caps.MaxTextureBlendStages > 2 ? 1 : 0;
    m_dxt3Usable = SUCCEEDED(m_direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBufferFormat, 0,
                                                           D3DRTYPE_TEXTURE, D3DFMT_DXT3))
                       ? 1
                       : 0;
    // The mask and tile textures only serve two drawing paths; without them
    // those paths draw nothing.
    if (FAILED(m_device->CreateTexture(128, 128, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_maskTexture, nullptr))) {
        m_maskTexture = nullptr;
    }
    if (!m_threeBlendStages &&
        FAILED(m_device->CreateTexture(128, 128, 1, 0, m_dxt3Usable ? D3DFMT_DXT3 : D3DFMT_A4R4G4B4,
                                       D3DPOOL_MANAGED, &m_tileTexture, nullptr))) {
        m_tileTexture = nullptr;
    }

    m_adapterIdentifier = D3DADAPTER_IDENTIFIER9{};
    m_direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &m_adapterIdentifier);
    m_adapterIdentifier.Description[sizeof m_adapterIdentifier.Description - 1] = '\0';
    m_availableTextureMemory = m_device->GetAvailableTextureMem();
    ConfigurePoolsForDevice(m_adapterIdentifier.Description, m_availableTextureMemory, m_dxt3Usable != 0,
                            &m_pacing.frameCounter);

    if (!CreateDeviceResources(true) || !SetRenderStates()) return 0;

    m_deviceReady = 1;
    m_active = 1;
    m_pacing.frameDue = 1;
    m_creationTick = GetTickCount();
    m_pacing.nextFrameTick = m_creationTick;
    m_screenshotBufferSize = size_t{shotWidth} * shotHeight * 4;
    m_screenshotBuffer.reset(new uint8_t[m_screenshotBufferSize]);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    return 1;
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
    if (s_desktopMode.Format != D3DFMT_X8R8G8B8) device->SetRenderState(D3DRS_DITHERENABLE, 1);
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
    if (CEngineHostInterface* host = Host()) host->OnDeviceReleased();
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
        if (CEngineHostInterface* host = Host()) host->OnDeviceLost();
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
        if (CEngineHostInterface* host = Host()) host->OnDeviceReset(&m_presentParameters);
        if (CreateDeviceResources(false) && SetRenderStates()) {
            m_deviceReady = 1;
            return 1;
        }
        // The reset device cannot hold its resources: start again from scratch.
    }
    if (!RecreateDevice()) return 0;
    if (CEngineHostInterface* host = Host()) host->OnDeviceRecreated();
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

// ---- Window and display modes -----------------------------------------------------

int CGraphicD3D::SetWindowStyle(HWND window, int width, int height, bool fullScreen) {
    if (fullScreen) {
        SetWindowLongA(window, GWL_STYLE, static_cast<int32_t>(WS_POPUP | WS_VISIBLE));
        return MoveWindow(window, 0, 0, width, height, true) ? 1 : 0;
    }
    CEngineHostInterface* host = Host();
    if (host && host->IsEmbeddedWindow()) {
        SetWindowLongA(window, GWL_STYLE,
                       static_cast<int32_t>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        return MoveWindow(window, 0, 0, width, height, true) ? 1 : 0;
    }
    const uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    SetWindowLongA(window, GWL_STYLE, static_cast<int32_t>(style));
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, style, false);
    RECT current{0, 0, 0, 0};
    GetWindowRect(window, &current);
    return MoveWindow(window, current.left, current.top, outer.right - outer.left, outer.bottom - outer.top, true)
               ? 1
               : 0;
}

bool CGraphicD3D::RequestDisplayMode(const platform::DisplayMode& mode) {
    DEVMODEA request;
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    request.dmBitsPerPel = static_cast<uint32_t>(mode.bitsPerPixel);
    request.dmPelsWidth = static_cast<uint32_t>(mode.width);
    request.dmPelsHeight = static_cast<uint32_t>(mode.height);
    request.dmDisplayFrequency = static_cast<uint32_t>(mode.refreshRate);
    return ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

sDisplaySize_t CGraphicD3D::FirstDesktopSize() const {
    if (s_desktopQueried) return {s_desktopMetrics.width, s_desktopMetrics.height};
    platform::DisplayMode current;
    if (CurrentDesktop(&current)) return {current.width, current.height};
    return {0, 0};
}

int CGraphicD3D::ChangeDisplayMode(bool restore) {
    platform::DisplayMode current;
    if (!CurrentDesktop(&current)) return 0;
    if (restore) {
        if (!s_desktopQueried || current == s_desktopMetrics) return 1;
        return RequestDisplayMode(s_desktopMetrics) ? 1 : 0;
    }
    const sDisplayChangePlan_t plan = PlanDisplayModeChange(current, m_screenMode, m_width, m_height,
                                                            EnumerateDisplayModes(), FirstDesktopSize());
    if (!plan.needed) return 1;
    platform::DisplayMode request = plan.request;
    if (RequestDisplayMode(request)) return 1;
    // Some displays refuse 60 Hz but take a nearby rate.
    if (request.refreshRate == 60) {
        for (int rate : {65, 70}) {
            request.refreshRate = rate;
            if (RequestDisplayMode(request)) return 1;
        }
    }
    // A failed change is a failure whatever the rate: Create then offers the
    // windowed mode instead of drawing on a desktop of the wrong size.
    return 0;
}

void CGraphicD3D::GetFallbackResolution(int* width, int* height, int wantedWidth, int wantedHeight,
                                        bool fullScreen) {
    const sDisplaySize_t size =
        GetFallbackResolutionFrom(EnumerateDisplayModes(), wantedWidth, wantedHeight, fullScreen);
    if (width) *width = size.width;
    if (height) *height = size.height;
}

void CGraphicD3D::ChooseDisplayMode(int* width, int* height, int wantedWidth, int wantedHeight, bool fullScreen,
                                    int screenWidth, int screenHeight) {
    const sDisplaySize_t size = ChooseDisplayModeFrom(EnumerateDisplayModes(), wantedWidth, wantedHeight,
                                                      fullScreen, screenWidth, screenHeight, FirstDesktopSize());
    if (width) *width = size.width;
    if (height) *height = size.height;
}

// ---- Frame pacing and the frame -----------------------------------------------------

int CGraphicD3D::UpdateFrameTimer() { return m_pacing.Update(GetTickCount(), HostInSubFolderMode); }

int CGraphicD3D::IsFrameSkipped() { return m_pacing.frameDue && m_deviceReady && m_active ? 0 : 1; }

bool CGraphicD3D::IsDrawing() const { return m_pacing.frameDue && m_deviceReady && m_active && m_frameOpen; }

void CGraphicD3D::BeginFrame() {
    if (!m_pacing.frameDue || !m_deviceReady || !m_active) return;
    if (!m_pacing.ShouldOpenFrame(HostInSubFolderMode)) {
        m_frameOpen = 0;
        return;
    }
    m_frameOpen = 1;
    ResetPoolFrameCounters();
    m_lastResult = m_device->BeginScene();
    if (m_sprite) m_sprite->Begin();
}

void CGraphicD3D::EndFrame(HWND target) {
    if (!m_pacing.frameDue || !m_deviceReady || !m_active) {
        if (!HostInSubFolderMode()) ++m_pacing.frameCounter;
        return;
    }
    if (m_frameOpen) {
        if (m_frameEndCallback) {
            if (CEngineHostInterface* host = Host()) host->OnFrameEnd();
        }
        if (m_sprite) m_sprite->End();
        m_device->EndScene();
        // The back buffer can be smaller than the game area (it is the
        // full-screen client size): present only what it holds.
        const int32_t right = std::min<int32_t>(m_width, static_cast<int32_t>(m_presentParameters.BackBufferWidth));
        const int32_t bottom =
            std::min<int32_t>(m_height, static_cast<int32_t>(m_presentParameters.BackBufferHeight));
        const RECT area{0, 0, std::max(right, 0), std::max(bottom, 0)};
        m_lastResult = m_device->Present(&area, &area, target, nullptr);
        // Nothing is drawn between this frame and the next BeginFrame.
        m_frameOpen = 0;
    }
    if (target && target != m_window) return;
    m_pacing.CountFrame(GetTickCount());
}

void CGraphicD3D::Clear(D3DCOLOR colour) {
    if (!IsDrawing() || !m_whiteTexture) return;
    m_lastResult = m_device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
}

// ---- Abilities and report -------------------------------------------------------------

bool CGraphicD3D::CanBlendAdditive() {
    if (!m_device) return false;
    const uint32_t linear = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR;
    return m_caps.MaxTextureBlendStages >= 2 && (m_caps.TextureFilterCaps & linear) == linear &&
           (m_caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) && (m_caps.DestBlendCaps & D3DPBLENDCAPS_ONE);
}

bool CGraphicD3D::CanRenderToTexture() {
    if (!m_device || !m_direct3D) return false;
    const uint32_t linear = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR;
    const uint32_t blends =
        D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCCOLOR;
    if ((m_caps.TextureFilterCaps & linear) != linear || (m_caps.SrcBlendCaps & blends) != blends ||
        (m_caps.DestBlendCaps & blends) != blends) {
        return false;
    }
    D3DDISPLAYMODE desktop{};
    if (FAILED(m_direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop))) return false;
    return SUCCEEDED(m_direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktop.Format,
                                                   D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
}

void CGraphicD3D::GetDeviceReport(char* buffer) {
    if (!buffer) return;
    if (!m_direct3D) {
        CopyReport(kNoDeviceReport, buffer);
        return;
    }
    D3DADAPTER_IDENTIFIER9 identifier{};
    m_direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
    identifier.Description[sizeof identifier.Description - 1] = '\0';
    std::string report = identifier.Description;
    report += "\r\n";
    static const struct {
        uint32_t usage;
        D3DFORMAT format;
        const char* line;
    } kChecks[] = {
        {D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8:D3DFMT_R5G6B5 RenderTarget not support!\r\n"},
        {0, D3DFMT_DXT1, "D3DFMT_DXT1:D3DFMT_R5G6B5 not support!\r\n"},
        {0, D3DFMT_DXT3, "D3DFMT_DXT3:D3DFMT_R5G6B5 not support!\r\n"},
        {0, D3DFMT_DXT5, "D3DFMT_DXT5:D3DFMT_R5G6B5 not support!\r\n"},
    };
    for (const auto& check : kChecks) {
        if (FAILED(m_direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, check.usage,
                                                 D3DRTYPE_TEXTURE, check.format))) {
            report += check.line;
        }
    }
    CopyReport(report, buffer);
}

// ---- Plain accessors --------------------------------------------------------------------

int CGraphicD3D::IsActive() { return m_active; }
void CGraphicD3D::SetWidth(int width) { m_width = width; }
void CGraphicD3D::SetHeight(int height) { m_height = height; }
int CGraphicD3D::GetWidth() { return m_width; }
int CGraphicD3D::GetHeight() { return m_height; }
void CGraphicD3D::GetSize(int* width, int* height) {
    if (width) *width = m_width;
    if (height) *height = m_height;
}
bool CGraphicD3D::IsWideScreen() { return m_width > 800; }
int CGraphicD3D::GetMeasuredFps() { return m_pacing.measuredFps; }
int CGraphicD3D::GetFpsSum() { return m_pacing.fpsSum; }
int CGraphicD3D::GetFps() { return m_pacing.GetFps(); }
uint32_t CGraphicD3D::GetFrameCounter() { return m_pacing.frameCounter; }
void CGraphicD3D::SetFrameCounter(uint32_t value) { m_pacing.frameCounter = value; }
uint32_t CGraphicD3D::GetNextFrameTime() { return m_pacing.nextFrameTick; }
void CGraphicD3D::SetScreenMode(int mode) { m_screenMode = mode; }
int CGraphicD3D::GetScreenMode() { return m_screenMode; }
void CGraphicD3D::SetFps(unsigned int fps) { m_pacing.SetFps(fps); }
void CGraphicD3D::SetActive(int active) { m_active = active; }
void CGraphicD3D::SetFrameDue(int due) { m_pacing.frameDue = due; }
int CGraphicD3D::GetFrameInterval() { return m_pacing.interval; }
void CGraphicD3D::SetFrameInterval(int milliseconds) { m_pacing.SetInterval(milliseconds); }
D3DPRESENT_PARAMETERS* CGraphicD3D::GetPresentParameters() { return &m_presentParameters; }
IDirect3DDevice9* CGraphicD3D::GetDevice() { return m_device; }
IDirect3D9* CGraphicD3D::GetDirect3D() { return m_direct3D; }
ID3DXSprite* CGraphicD3D::GetSprite() { return m_sprite; }
IDirect3DTexture9* CGraphicD3D::GetRenderTexture() { return m_renderTextureB; }
IDirect3DSurface9* CGraphicD3D::GetRenderSurface() { return m_renderSurfaceB; }
void CGraphicD3D::SetFrameEndCallback(bool enabled) { m_frameEndCallback = enabled; }
bool CGraphicD3D::GetFrameEndCallback() { return m_frameEndCallback; }

