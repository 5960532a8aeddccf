// The graphics object: the Direct3D 9 device, the frame and every drawing
// operation. The host obtains it from the root object, hands it its window
// through Create and then drives each frame:
//
//     if (graphic->UpdateFrameTimer()) {
//         graphic->BeginFrame();
//         graphic->Clear(colour);
//         ... drawing slots ...
//         graphic->EndFrame(nullptr);
//     }
//
// Every drawing slot does nothing unless a frame is due, the device is ready,
// the object is active and the frame is open. Coordinates are pixels of the
// game area; colours are 32-bit ARGB values that modulate texel colour and
// alpha. The virtual slots below are in their fixed order (slot 0 to 66).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/PlatformTypes.h"

class CTextureInterface;
struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DTexture9;
struct IDirect3DSurface9;
struct ID3DXSprite;

// Smallest text buffer a host may pass to GetDeviceReport; the report never
// writes more than this many bytes, the terminating zero included.
constexpr int kDeviceReportBufferSize = 1024;

class CGraphicInterface {
public:
    // Slot 0.
    virtual ~CGraphicInterface() {}

    // Slot 1: creates the device on 'window'. Without 'useGivenSize' the size
    // is the window's client size. 'screenMode' is 0 windowed, 1 full screen
    // on the desktop device, 2 exclusive full screen. 1 on success, else 0.
    virtual int Create(HWND window, int width, int height, int screenMode, int useGivenSize,
                       bool changeDisplayMode) = 0;
    // Slot 2: releases the device and everything made with it.
    virtual void ReleaseDevice(bool restoreDisplayMode) = 0;
    // Slot 3: handles device loss and reset; 1 when the device is ready.
    virtual int CheckDevice() = 0;
    // Slot 4: releases and creates the device again with the stored arguments.
    virtual int RecreateDevice() = 0;
    // Slot 5: creates the device again for another game size.
    virtual int ChangeSize(int width, int height) = 0;
    // Slot 6: popup, child or framed window of the given client size.
    virtual int SetWindowStyle(HWND window, int width, int height, bool fullScreen) = 0;
    // Slot 7: 1 when the caller may run a frame now.
    virtual int UpdateFrameTimer() = 0;
    // Slot 8: 1 unless a frame is due, the device ready and the object active.
    virtual int IsFrameSkipped() = 0;
    // Slot 9.
    virtual int IsActive() = 0;
    // Slot 10: adapts the desktop to the game size, or restores it.
    virtual int ChangeDisplayMode(bool restore) = 0;
    // Slots 11 to 16: the game area size. Width and height are 0 until the
    // first Create; callers that divide by them must check.
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void GetSize(int* width, int* height) = 0;
    virtual bool IsWideScreen() = 0;
    // Slot 17: a resolution the display can show for the wanted size.
    virtual void GetFallbackResolution(int* width, int* height, int wantedWidth, int wantedHeight,
                                       bool fullScreen) = 0;
    // Slot 18: a display mode for the wanted size on a screen of the given size.
    virtual void ChooseDisplayMode(int* width, int* height, int wantedWidth, int wantedHeight, bool fullScreen,
                                   int screenWidth, int screenHeight) = 0;
    // Slots 19 to 24: frame pacing and measurement.
    virtual int GetMeasuredFps() = 0;
    virtual int GetFpsSum() = 0;
    virtual int GetFps() = 0;
    virtual uint32_t GetFrameCounter() = 0;
    virtual void SetFrameCounter(uint32_t value) = 0;
    virtual uint32_t GetNextFrameTime() = 0;
    // Slots 25 and 26.
    virtual void SetScreenMode(int mode) = 0;
    virtual int GetScreenMode() = 0;
    // Slot 27: writes a zero-terminated GBK report of the adapter into
    // 'buffer', which must hold at least kDeviceReportBufferSize (1,024)
    // bytes; longer reports are cut to that size.
    virtual void GetDeviceReport(char* buffer) = 0;
    // Slots 28 to 30.
    virtual void SetFps(unsigned int fps) = 0;
    virtual void SetActive(int active) = 0;
    virtual void SetFrameDue(int due) = 0;
    // Slots 31 and 32: device abilities.
    virtual bool CanBlendAdditive() = 0;
    virtual bool CanRenderToTexture() = 0;
    // Slots 33 and 34: milliseconds per frame, 0..1000.
    virtual int GetFrameInterval() = 0;
    virtual void SetFrameInterval(int milliseconds) = 0;
    // Slots 35 to 37: the frame. EndFrame presents to 'target', or to the
    // device window when it is null.
    virtual void BeginFrame() = 0;
    virtual void EndFrame(HWND target) = 0;
    virtual void Clear(D3DCOLOR colour) = 0;

    // Slot 38: render mode 0..11 for what follows.
    virtual void SetRenderMode(int mode) = 0;
    // Slots 39 to 47: textured drawing. A scale points to two floats (x, y)
    // or is null; angles are degrees. DrawTextureFX corrects 'source' in place.
    virtual void DrawTextureNL(int x, int y, CTextureInterface* texture, D3DCOLOR colour) = 0;
    virtual void DrawTextureFX(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source,
                               const float* scale, float angleX, float angleY, float angleZ) = 0;
    virtual void DrawPartTexture(int x, int y, CTextureInterface* texture, int left, int top, int right,
                                 int bottom, D3DCOLOR colour, const float* scale) = 0;
    virtual void DrawArcTexture(int x, int y, CTextureInterface* texture, float startAngle, float endAngle,
                                D3DCOLOR colour) = 0;
    virtual void DrawTextureNL_Trans(int x, int y, CTextureInterface* texture, float scaleX, float scaleY,
                                     float shear, D3DCOLOR colour) = 0;
    virtual void DrawTextureThreePart(int x, int y, CTextureInterface* texture, int count, int edge, int ignored,
                                      int step, D3DCOLOR colour) = 0;
    virtual void DrawTextureNinePart(int x, int y, CTextureInterface* texture, int columns, int rows, int edgeX,
                                     int edgeY, int stepX, int stepY, D3DCOLOR colour) = 0;
    virtual void DrawTextureTL(int x, int y, CTextureInterface* colourTexture, CTextureInterface* alphaTexture,
                               D3DCOLOR colour) = 0;
    virtual void DrawTextureMM(int x, int y, CTextureInterface* source, const RECT* rect,
                               CTextureInterface* mask, D3DCOLOR colour) = 0;
    // Slots 48 and 49: effects. 'textures' points to four textures.
    virtual void DrawTideTexture(int x, int y, CTextureInterface* texture, float size, int direction,
                                 D3DCOLOR colour) = 0;
    virtual void DrawCloudTexture(int tileX, int tileY, int x, int y, CTextureInterface** textures,
                                  D3DCOLOR colour, int level, int fog) = 0;
    // Slots 50 to 55: primitives. DrawLineList extends a short colour list in
    // place with opaque white.
    virtual void DrawRect(int x, int y, int width, int height, D3DCOLOR colour, int thickness) = 0;
    virtual void DrawFillRect(int x, int y, int width, int height, D3DCOLOR colour) = 0;
    virtual void DrawRectangleWithFrame(D3DCOLOR frameColour, D3DCOLOR fillColour, int left, int top, int right,
                                        int bottom, int thickness) = 0;
    virtual void DrawLine(int fixed, int from, int to, D3DCOLOR colour, int horizontal) = 0;
    virtual void DrawGradientLine(int x1, int y1, int x2, int y2, D3DCOLOR colour1, D3DCOLOR colour2) = 0;
    virtual void DrawLineList(std::vector<POINT>& points, std::vector<D3DCOLOR>& colours) = 0;
    // Slot 56.
    virtual void DrawD3DTexture(int left, int top, int right, int bottom, CTextureInterface* texture,
                                D3DCOLOR colour) = 0;
    // Slot 57.
    virtual void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, D3DCOLOR colour) = 0;
    // Slot 58: saves the picture as a JPEG file; 'region' null = game area.
    virtual void SaveScreenshot(const char* fileName, const RECT* region) = 0;

    // Slots 59 to 64: the presentation parameters of the current device and
    // the device objects (null without a device). Render texture and surface
    // are the 512 x 512 A8R8G8B8 render target.
    virtual D3DPRESENT_PARAMETERS* GetPresentParameters() = 0;
    virtual IDirect3DDevice9* GetDevice() = 0;
    virtual IDirect3D9* GetDirect3D() = 0;
    virtual ID3DXSprite* GetSprite() = 0;
    virtual IDirect3DTexture9* GetRenderTexture() = 0;
    virtual IDirect3DSurface9* GetRenderSurface() = 0;
    // Slots 65 and 66: whether EndFrame calls the host's OnFrameEnd.
    virtual void SetFrameEndCallback(bool enabled) = 0;
    virtual bool GetFrameEndCallback() = 0;
};
