// A graphics object that records the drawing calls made to it: what the
// weather asked for, checked by the weather tests and replayed by the
// weather benchmark as its baseline. Without a device (the tests) the calls
// stop here; with 'forward' set on a created object (the benchmark) they go
// on to the device as well.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/GraphicD3D.h"

class RecordingGraphic : public CGraphicD3D {
public:
    struct sSprite_t {
        int x, y;
        CTextureInterface* texture;
        uint32_t frame;
        uint32_t colour;
        float scaleX, scaleY;
        bool hasRect;
    };
    struct sLines_t {
        std::vector<POINT> points;
        std::vector<D3DCOLOR> colours;
    };
    struct sCloud_t {
        int tileX, tileY, x, y;
        CTextureInterface* textures[4];
        uint32_t colour;
        int level, fog;
    };
    struct sTide_t {
        int x, y;
        CTextureInterface* texture;
        float size;
        int direction;
        uint32_t colour;
    };

    void DrawTextureFX(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source, const float* scale,
                       float angleX, float angleY, float angleZ) override;
    void DrawLineList(std::vector<POINT>& points, std::vector<D3DCOLOR>& colours) override;
    void DrawCloudTexture(int tileX, int tileY, int x, int y, CTextureInterface** textures, D3DCOLOR colour,
                          int level, int fog) override;
    void DrawTideTexture(int x, int y, CTextureInterface* texture, float size, int direction,
                         D3DCOLOR colour) override;
    void SetRenderMode(int mode) override;
    // 'skipped' unless forwarding.
    int IsFrameSkipped() override;

    // Forgets everything recorded. Clear(colour) still clears the back buffer.
    void Clear();
    using CGraphicD3D::Clear;

    bool recording = true;
    bool forward = false;
    int skipped = 0;
    std::vector<sSprite_t> sprites;
    std::vector<sLines_t> lines;
    std::vector<sCloud_t> clouds;
    std::vector<sTide_t> tides;
    std::vector<int> modes;
};
