// CGraphicD3D: construction, Create in its steps (window and display mode
// in GraphicD3DDisplay.cpp, the device and its resources in
// GraphicD3DDevice.cpp), frame pacing and the frame, abilities and the
// device report, plain accessors.
#include "graphics/GraphicD3D.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/Host.h"
#include "graphics/Desktop.h"
#include "platform/codepage/GbkChar.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "texture/PoolConfig.h"

namespace {

// "D3D设备未创建！"
constexpr char kNoDeviceReport[] = "D3D\xC9\xE8\xB1\xB8\xCE\xB4\xB4\xB4\xBD\xA8\xA3\xA1";

// Copies 'text' into a report buffer of kDeviceReportBufferSize bytes,
// never cutting a GBK character in two.
void CopyReport(const std::string& text, char* buffer) {
    const size_t limit = static_cast<size_t>(kDeviceReportBufferSize) - 1;
    size_t length = 0;
    while (length < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[length]);
        const size_t step = (platform::IsGbkLeadByte(c) && length + 1 < text.size()) ? 2 : 1;
        if (length + step > limit) break;
        length += step;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

bool CGraphicD3D::HostInSubFolderMode() {
    CEngineHostInterface* host = GetHost();
    return host && host->IsSubFolderMode();
}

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
    if (!m_direct3D || !CaptureFirstDesktop(m_direct3D)) return 0;
    if (!PrepareDisplay(window, changeDisplayMode) || !CreateDevice(window) || !CreateDeviceObjects()) return 0;

    m_deviceReady = 1;
    m_active = 1;
    m_pacing.frameDue = 1;
    m_creationTick = GetTickCount();
    m_pacing.nextFrameTick = m_creationTick;
    // Scratch rows for the writer: four bytes per pixel of the screenshot surface.
    m_screenshotBufferSize = size_t{ScreenshotSurfaceWidth()} * ScreenshotSurfaceHeight() * 4;
    m_screenshotBuffer.reset(new uint8_t[m_screenshotBufferSize]);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    return 1;
}

// ---- Frame pacing and the frame -----------------------------------------------------

int CGraphicD3D::UpdateFrameTimer() { return m_pacing.Update(GetTickCount(), HostInSubFolderMode); }

int CGraphicD3D::IsFrameSkipped() { return m_pacing.frameDue && m_deviceReady && m_active ? 0 : 1; }

bool CGraphicD3D::IsDrawing() const { return m_pacing.frameDue && m_deviceReady && m_active && m_frameOpen; }

void CGraphicD3D::BeginFrame() {
    // Inside OnFrameEnd the frame is open; the EndFrame telling the host ends it.
    if (m_frameEnding) return;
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

bool CGraphicD3D::TellFrameEnd() {
    CEngineHostInterface* host = GetHost();
    if (!m_frameEndCallback || !host) return true;
    const uint32_t generation = m_resourceGeneration;
    {
        // Cleared however the callback returns.
        struct sEnding_t {
            bool& flag;
            ~sEnding_t() { flag = false; }
        } ending{m_frameEnding};
        m_frameEnding = true;
        host->OnFrameEnd();
    }
    return generation == m_resourceGeneration && m_deviceReady && m_device;
}

void CGraphicD3D::EndFrame(HWND target) {
    // Inside OnFrameEnd: the call telling the host ends and counts this frame.
    if (m_frameEnding) return;
    if (!m_pacing.frameDue || !m_deviceReady || !m_active) {
        if (!HostInSubFolderMode()) ++m_pacing.frameCounter;
        return;
    }
    if (m_frameOpen && !TellFrameEnd()) {
        // The host released, reset or replaced the device from its callback:
        // the frame went with it and nothing is presented.
        m_frameOpen = 0;
    }
    if (m_frameOpen) {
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

