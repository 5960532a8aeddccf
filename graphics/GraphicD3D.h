// CGraphicD3D: the engine's renderer on the Direct3D 9 device with the D3DX
// sprite object. It owns the device and everything made with it, paces the
// frames, adapts the display and the window to the game size, and hands each
// new device to the texture code's pools.
//
// Uses: the host (core/Host.h), the texture pools and blocks (texture/). The
// root wires in a device listener (the texture manager's cache), the stamp
// drawer (the font) and the launcher writer (the resource manager).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/GraphicInterface.h"
#include "engine/TextureInterface.h"
#include "graphics/DisplayMode.h"
#include "graphics/FramePacing.h"
#include "graphics/ScreenshotWriter.h"
#include "platform/d3d9/D3D9.h"

class CDeviceListener;

class CGraphicD3D : public CGraphicInterface {
public:
    // Draws the version stamp text over the frame a screenshot copies.
    using StampDrawer = std::function<void(const char* text)>;
    // Stores one setting in the "Config" section of the client's launcher file.
    using LauncherWriter = std::function<void(const char* key, const char* value)>;

    // Smallest size of the system-memory screenshot surface (a larger back
    // buffer makes it larger); the 24-bit buffer has 4 bytes per pixel of it.
    static constexpr int kScreenshotWidth = 1920;
    static constexpr int kScreenshotHeight = 1080;
    static constexpr size_t kScreenshotNameLimit = 255;
    // Each dynamic vertex buffer holds 192 screen vertices.
    static constexpr int kVertexBuffers = 4;
    static constexpr uint32_t kVertexBufferBytes = 192 * 28;
    static constexpr uint32_t kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr int kEffectTargets = 5;

    CGraphicD3D();
    ~CGraphicD3D() override;
    CGraphicD3D(const CGraphicD3D&) = delete;
    CGraphicD3D& operator=(const CGraphicD3D&) = delete;

    int Create(HWND window, int width, int height, int screenMode, int useGivenSize,
               bool changeDisplayMode) override;
    void ReleaseDevice(bool restoreDisplayMode) override;
    int CheckDevice() override;
    int RecreateDevice() override;
    int ChangeSize(int width, int height) override;
    int SetWindowStyle(HWND window, int width, int height, bool fullScreen) override;
    int UpdateFrameTimer() override;
    int IsFrameSkipped() override;
    int IsActive() override;
    int ChangeDisplayMode(bool restore) override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    int GetWidth() override;
    int GetHeight() override;
    void GetSize(int* width, int* height) override;
    bool IsWideScreen() override;
    void GetFallbackResolution(int* width, int* height, int wantedWidth, int wantedHeight, bool fullScreen) override;
    void ChooseDisplayMode(int* width, int* height, int wantedWidth, int wantedHeight, bool fullScreen,
                           int screenWidth, int screenHeight) override;
    int GetMeasuredFps() override;
    int GetFpsSum() override;
    int GetFps() override;
    uint32_t GetFrameCounter() override;
    void SetFrameCounter(uint32_t value) override;
    uint32_t GetNextFrameTime() override;
    void SetScreenMode(int mode) override;
    int GetScreenMode() override;
    void GetDeviceReport(char* buffer) override;
    void SetFps(unsigned int fps) override;
    void SetActive(int active) override;
    void SetFrameDue(int due) override;
    bool CanBlendAdditive() override;
    bool CanRenderToTexture() override;
    int GetFrameInterval() override;
    void SetFrameInterval(int milliseconds) override;
    void BeginFrame() override;
    void EndFrame(HWND target) override;
    void Clear(D3DCOLOR colour) override;

    // Drawing slots (GraphicD3DDraw.cpp, GraphicD3DPrimitives.cpp).
    void SetRenderMode(int mode) override;
    void DrawTextureNL(int x, int y, CTextureInterface* texture, D3DCOLOR colour) override;
    void DrawTextureFX(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source, const float* scale,
                       float angleX, float angleY, float angleZ) override;
    void DrawPartTexture(int x, int y, CTextureInterface* texture, int left, int top, int right, int bottom,
                         D3DCOLOR colour, const float* scale) override;
    void DrawArcTexture(int x, int y, CTextureInterface* texture, float startAngle, float endAngle,
                        D3DCOLOR colour) override;
    void DrawTextureNL_Trans(int x, int y, CTextureInterface* texture, float scaleX, float scaleY, float shear,
                             D3DCOLOR colour) override;
    void DrawTextureThreePart(int x, int y, CTextureInterface* texture, int count, int edge, int ignored, int step,
                              D3DCOLOR colour) override;
    void DrawTextureNinePart(int x, int y, CTextureInterface* texture, int columns, int rows, int edgeX, int edgeY,
                             int stepX, int stepY, D3DCOLOR colour) override;
    void DrawTextureTL(int x, int y, CTextureInterface* colourTexture, CTextureInterface* alphaTexture,
                       D3DCOLOR colour) override;
    void DrawTextureMM(int x, int y, CTextureInterface* source, const RECT* rect, CTextureInterface* mask,
                       D3DCOLOR colour) override;
    void DrawTideTexture(int x, int y, CTextureInterface* texture, float size, int direction,
                         D3DCOLOR colour) override;
    void DrawCloudTexture(int tileX, int tileY, int x, int y, CTextureInterface** textures, D3DCOLOR colour,
                          int level, int fog) override;
    void DrawRect(int x, int y, int width, int height, D3DCOLOR colour, int thickness) override;
    void DrawFillRect(int x, int y, int width, int height, D3DCOLOR colour) override;
    void DrawRectangleWithFrame(D3DCOLOR frameColour, D3DCOLOR fillColour, int left, int top, int right,
                                int bottom, int thickness) override;
    void DrawLine(int fixed, int from, int to, D3DCOLOR colour, int horizontal) override;
    void DrawGradientLine(int x1, int y1, int x2, int y2, D3DCOLOR colour1, D3DCOLOR colour2) override;
    void DrawLineList(std::vector<POINT>& points, std::vector<D3DCOLOR>& colours) override;
    void DrawD3DTexture(int left, int top, int right, int bottom, CTextureInterface* texture,
                        D3DCOLOR colour) override;
    void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, D3DCOLOR colour) override;
    void SaveScreenshot(const char* fileName, const RECT* region) override;

    D3DPRESENT_PARAMETERS* GetPresentParameters() override;
    IDirect3DDevice9* GetDevice() override;
    IDirect3D9* GetDirect3D() override;
    ID3DXSprite* GetSprite() override;
    IDirect3DTexture9* GetRenderTexture() override;
    IDirect3DSurface9* GetRenderSurface() override;
    void SetFrameEndCallback(bool enabled) override;
    bool GetFrameEndCallback() override;

    // ---- Wiring: set by whoever builds the object; each may stay unset ----

    // Told when the device is back after a loss.
    void SetDeviceListener(CDeviceListener* listener) { m_deviceListener = listener; }
    // Without a drawer screenshots carry no stamp.
    void SetStampDrawer(StampDrawer drawer) { m_stampDrawer = std::move(drawer); }
    // Where the windowed mode chosen in Create's dialog is remembered.
    void SetLauncherWriter(LauncherWriter writer) { m_launcherWriter = std::move(writer); }

    // ---- For the light, tests and benchmarks ----

    // Frame due, device ready, object active and frame open: drawing happens.
    bool IsDrawing() const;
    bool IsDeviceReady() const { return m_deviceReady != 0; }
    bool IsFrameDue() const { return m_pacing.frameDue != 0; }
    bool IsFrameOpen() const { return m_frameOpen != 0; }
    bool IsDxt3Usable() const { return m_dxt3Usable != 0; }
    bool HasThreeBlendStages() const { return m_threeBlendStages != 0; }
    // The frame counter the pools and textures are bound to.
    const uint32_t* GetFrameCounterSource() const { return &m_pacing.frameCounter; }
    uint32_t GetAvailableTextureMemory() const { return m_availableTextureMemory; }
    IDirect3DSurface9* GetBackBufferSurface() { return m_backBuffer; }
    IDirect3DSurface9* GetScreenshotSurface() { return m_screenshotSurface; }
    uint8_t* GetScreenshotBuffer() { return m_screenshotBuffer.get(); }
    size_t GetScreenshotBufferSize() const { return m_screenshotBufferSize; }
    // Screenshots: returns once the writer has finished the request in hand;
    // the outcome of the last request and how often each outcome happened.
    void WaitScreenshot();
    eScreenshotOutcome GetLastScreenshotOutcome();
    // Where DrawCloudTexture is in its cycle of seven calls (0: the next call rebuilds).
    int GetCloudCounter() const { return m_cloudCounter; }
    int GetScreenshotOutcomeCount(eScreenshotOutcome outcome);
    IDirect3DTexture9* GetRenderTextureA() { return m_renderTextureA; }
    IDirect3DSurface9* GetRenderSurfaceA() { return m_renderSurfaceA; }
    IDirect3DTexture9* GetWhiteTexture() { return m_whiteTexture; }
    IDirect3DTexture9* GetMaskTexture() { return m_maskTexture; }
    IDirect3DTexture9* GetTileTexture() { return m_tileTexture; }
    IDirect3DTexture9* GetEffectTarget(int index) {
        return index >= 0 && index < kEffectTargets ? m_effectTargets[index] : nullptr;
    }
    IDirect3DVertexBuffer9* GetVertexBuffer(int index) {
        return index >= 0 && index < kVertexBuffers ? m_vertexBuffers[index] : nullptr;
    }
    const RECT& GetUnitSourceRect() const { return m_unitSourceRect; }
    const D3DADAPTER_IDENTIFIER9& GetAdapterIdentifier() const { return m_adapterIdentifier; }

    // The desktop is taken once per process, at the first Create; tests use
    // this to take it again.
    static void ForgetDesktop();

private:
    static bool HostInSubFolderMode();
    // Tells the host (OnFrameEnd, when enabled) that the open frame is about
    // to be presented. False when the host released, reset or replaced the
    // device from its callback. Inside the callback BeginFrame and EndFrame
    // do nothing and a screenshot request is refused, so it never runs again
    // from inside itself.
    bool TellFrameEnd();

    // ---- Window and display mode (GraphicD3DDisplay.cpp) ----
    // Create's first step: adapts the display to the game size and styles
    // the window; false when the display cannot take the size (in full-screen
    // mode 1 after offering the windowed mode).
    bool PrepareDisplay(HWND window, bool changeDisplayMode);
    // Asks whether to play windowed; a yes goes to the launcher settings.
    void OfferWindowedMode(HWND window);
    bool RequestDisplayMode(const platform::DisplayMode& mode);
    sDisplaySize_t FirstDesktopSize() const;

    // ---- Device creation and resources (GraphicD3DDevice.cpp) ----
    D3DPRESENT_PARAMETERS PresentParameters(HWND window) const;
    // Create's second step: four attempts, from the hardware device to the
    // reference rasteriser.
    bool CreateDevice(HWND window);
    // Create's third step: the sprite, the white texture, the screenshot
    // surface, what the device can do, the mask and tile textures, the
    // texture pools, the default-pool resources and the render states.
    bool CreateDeviceObjects();
    bool CreateWhiteTexture();
    bool CreateScreenshotSurface();
    void ReadDeviceAbilities();
    void CreateMaskAndTileTextures();
    void ConfigureTexturePools();
    // The screenshot surface: at least kScreenshotWidth x kScreenshotHeight
    // and always the whole back buffer.
    uint32_t ScreenshotSurfaceWidth() const;
    uint32_t ScreenshotSurfaceHeight() const;
    // What a reset renews: render textures, vertex buffers, effect targets,
    // the back buffer (and, at creation, the pools' staging textures).
    bool CreateDeviceResources(bool atCreation);
    void ReleaseDeviceResources();
    bool SetRenderStates();
    // Releases every device object without telling the host.
    void ReleaseObjects();
    // Tells the listener that the device is back.
    void NotifyDeviceRestored();

    // ---- Screenshot steps on the rendering thread (GraphicD3DScreenshot.cpp) ----
    void RequestScreenshot(const char* fileName, const RECT* region);
    void RecordScreenshot(eScreenshotOutcome outcome);
    void WaitForScreenshotWriter();

    // ---- Effects (GraphicD3DEffects.cpp) ----
    // Builds the cloud noise picture in effect target 4; false when a step failed.
    bool RebuildClouds(CTextureInterface** textures, uint32_t tick, int level, bool fog);
    // A quad over 'size' x 'size' pixels of the current target showing the
    // whole of 'texture' (an effect target or a frame's first block).
    bool DrawTargetQuad(float size, IDirect3DTexture9* texture, float uMax, float vMax, D3DCOLOR colour);

    // ---- Drawing helpers ----
    // The texture's current frame after it took the frame counter, when
    // drawing happens and the texture has one; else null.
    sTexFrame_t* FrameToDraw(CTextureInterface* texture);
    // The body of DrawTextureFX and DrawPartTexture: corrects 'source' in
    // place and draws the blocks it covers.
    void DrawTransformed(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source,
                         const float* scale, float angleX, float angleY, float angleZ);
    void DrawTextureTLStages(int x, int y, sTexFrame_t& colourFrame, sTexFrame_t& alphaFrame, D3DCOLOR colour);
    void DrawTextureTLTile(int x, int y, sTexFrame_t& colourFrame, sTexFrame_t& alphaFrame, D3DCOLOR colour);
    // Composes the source window through the mask into the mask texture.
    bool ComposeMask(CTextureInterface* source, const RECT& rect, sTexFrame_t& maskFrame);
    // Writes 'count' vertices into the next of the rotating vertex buffers and
    // draws them with 'texture' on stage 0 (null: no texture).
    bool DrawVertices(D3DPRIMITIVETYPE type, uint32_t primitives, const D3D9ScreenVertex* vertices, uint32_t count,
                      IDirect3DTexture9* texture);
    // One sprite draw of the white texel stretched over the rectangle.
    void FillWithWhiteTexel(int x, int y, int width, int height, D3DCOLOR colour);

    D3DADAPTER_IDENTIFIER9 m_adapterIdentifier{};
    uint32_t m_availableTextureMemory = 0;
    int32_t m_vertexBufferIndex = 0;
    IDirect3DVertexBuffer9* m_vertexBuffers[kVertexBuffers] = {};
    HRESULT m_lastResult = D3D_OK;
    HWND m_window = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_screenMode = 0;
    int32_t m_useGivenSize = 0;
    RECT m_unitSourceRect{3, 3, 4, 4};
    int32_t m_deviceReady = 0;
    int32_t m_active = 0;
    uint32_t m_creationTick = 0;
    sFramePacing_t m_pacing;
    int32_t m_dxt3Usable = 0;
    int32_t m_threeBlendStages = 0;
    bool m_screenshotLocked = false;
    bool m_frameEndCallback = false;
    // Set while the host is in OnFrameEnd.
    bool m_frameEnding = false;
    int32_t m_frameOpen = 1;
    // Counts releases of the default-pool resources (a device release or
    // reset): a frame opened before one is gone.
    uint32_t m_resourceGeneration = 0;

    IDirect3D9* m_direct3D = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DSurface9* m_backBuffer = nullptr;
    IDirect3DSurface9* m_screenshotSurface = nullptr;
    ID3DXSprite* m_sprite = nullptr;
    IDirect3DTexture9* m_renderTextureA = nullptr;
    IDirect3DSurface9* m_renderSurfaceA = nullptr;
    IDirect3DTexture9* m_renderTextureB = nullptr;
    IDirect3DSurface9* m_renderSurfaceB = nullptr;
    IDirect3DTexture9* m_whiteTexture = nullptr;
    IDirect3DTexture9* m_maskTexture = nullptr;
    IDirect3DTexture9* m_tileTexture = nullptr;
    IDirect3DTexture9* m_effectTargets[kEffectTargets] = {};
    D3DPRESENT_PARAMETERS m_presentParameters{};
    D3DCAPS9 m_caps{};
    // What the mask texture holds now (DrawTextureMM); compared before composing again.
    struct sMaskComposition_t {
        bool valid = false;
        CTextureInterface* source = nullptr;
        int32_t sourceId = 0;
        const void* sourceBlocks = nullptr;
        RECT rect{0, 0, 0, 0};
        CTextureInterface* mask = nullptr;
        const void* maskBlocks = nullptr;
        const uint8_t* maskData = nullptr;
    } m_maskComposition;
    // DrawCloudTexture rebuilds its noise picture when this counter is 0 (it
    // cycles 0..6) or when the effect targets were just made.
    int32_t m_cloudCounter = 0;
    bool m_cloudTargetsFresh = false;
    // Scratch rows for the screenshot writer; allocated with the device, never cleared.
    std::unique_ptr<uint8_t[]> m_screenshotBuffer;
    size_t m_screenshotBufferSize = 0;
    // Made at the first screenshot request (its thread at the first valid
    // one); idle whenever the device changes, stopped before the device goes.
    std::unique_ptr<CScreenshotWriter> m_screenshotWriter;

    CDeviceListener* m_deviceListener = nullptr;
    StampDrawer m_stampDrawer;
    LauncherWriter m_launcherWriter;
};
