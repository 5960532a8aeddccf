// CLight: the light map. Lights are drawn into render texture A (256 x 256,
// covering the view) over the ambient colour; the map is then stretched over
// the view with point filtering and multiplied into it. Without render
// texture A only the background light is multiplied over the view.
//
// Uses: the graphics object (view size, render texture A, drawing) and the
// texture manager (the light images), both handed in by the root. Without
// the graphics object no light is placed or drawn, without the texture
// manager no image is drawn.
#pragma once

#include <cstdint>

#include "engine/LightInterface.h"

class CGraphicD3D;
class CTexManagerInterface;
class CTextureInterface;

class CLight : public CLightInterface {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr int kMapSize = 256;
    static constexpr int32_t kBackgroundImage = 49 * 65536 + 4;
    static constexpr uint32_t kBackgroundColour = 0xFF404040u;
    static constexpr uint32_t kMultiplyColour = 0x66FFFFFFu;
    static constexpr int kImageKind = 11;
    // Light scales in map units are kept within +-kMaxScale; a light whose
    // scale is not a number is ignored.
    static constexpr double kMaxScale = 65536.0;

    struct sLightEntry_t {
        int32_t x = 0;
        int32_t y = 0;
        int32_t image = 0;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        uint32_t colour = 0xFFFFFFFFu;
        float rotation = 0.0f;
        int32_t mode = 2;
        bool centred = false;
    };

    CLight(CGraphicD3D* graphic, CTexManagerInterface* textures) : m_graphic(graphic), m_textures(textures) {}
    ~CLight() override = default;
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;

    void SetEnabled(int value) override;
    int IsEnabled() override;
    int SetAmbient(uint32_t colour) override;
    uint32_t GetAmbient() override;
    void BeginLights() override;
    void AddLight(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour) override;
    void AddLightEx(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour,
                    float rotation) override;
    void Render() override;

    // For tests and the weather.
    int GetCount() const { return m_count; }
    const sLightEntry_t& GetEntry(int index) const { return m_entries[index < 0 || index >= kMaxEntries ? 0 : index]; }
    uint32_t GetClearColour() const { return m_clearColour; }

private:
    // The view size, or false while either side is not positive.
    bool ViewSize(int* width, int* height) const;
    CTextureInterface* Image(int32_t image) const;
    bool Add(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour, float rotation, int mode,
             bool centred);
    void RenderIntoMap(float mapScaleX, float mapScaleY);
    void RenderBackgroundOnly();

    CGraphicD3D* m_graphic;
    CTexManagerInterface* m_textures;
    int32_t m_enabled = 1;
    uint32_t m_ambient = 0;
    uint32_t m_clearColour = 0xFFFFFFFFu;
    float m_mapScaleX = 0.0f;
    float m_mapScaleY = 0.0f;
    int32_t m_count = 1;
    sLightEntry_t m_entries[kMaxEntries];
};
