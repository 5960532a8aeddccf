/*
 * Each overridden draw call appends a record of its arguments when recording is set. It then
 * passes the call on to CGraphicD3D when forward is set, and either flag works without the other.
 */
#include "testing/RecordingGraphic.h"

void RecordingGraphic::DrawTextureFX(int x, int y, CTextureInterface* texture, D3DCOLOR colour, RECT* source,
                                     const float* scale, float angleX, float angleY, float angleZ) {
    if (recording) {
        // The texture's frame index is read at draw time because the texture's current frame can
        // change later. A null scale counts as 1 on both axes, and the source rectangle is kept
        // only as present or absent.
        sprites.push_back({x, y, texture, texture ? texture->GetCurrentFrameIndex() : 0u, colour,
                           scale ? scale[0] : 1.0f, scale ? scale[1] : 1.0f, source != nullptr});
    }
    if (forward) CGraphicD3D::DrawTextureFX(x, y, texture, colour, source, scale, angleX, angleY, angleZ);
}

void RecordingGraphic::DrawLineList(std::vector<POINT>& points, std::vector<D3DCOLOR>& colours) {
    if (recording) lines.push_back({points, colours});
    if (forward) CGraphicD3D::DrawLineList(points, colours);
}

void RecordingGraphic::DrawCloudTexture(int tileX, int tileY, int x, int y, CTextureInterface** textures,
                                        D3DCOLOR colour, int level, int fog) {
    if (recording) {
        // Exactly four texture pointers are copied, so 'textures' must point at four entries.
        clouds.push_back(
            {tileX, tileY, x, y, {textures[0], textures[1], textures[2], textures[3]}, colour, level, fog});
    }
    if (forward) CGraphicD3D::DrawCloudTexture(tileX, tileY, x, y, textures, colour, level, fog);
}

void RecordingGraphic::DrawTideTexture(int x, int y, CTextureInterface* texture, float size, int direction,
                                       D3DCOLOR colour) {
    if (recording) tides.push_back({x, y, texture, size, direction, colour});
    if (forward) CGraphicD3D::DrawTideTexture(x, y, texture, size, direction, colour);
}

void RecordingGraphic::SetRenderMode(int mode) {
    if (recording) modes.push_back(mode);
    if (forward) CGraphicD3D::SetRenderMode(mode);
}

// The answer comes from the device when forwarding and from the test's 'skipped' value otherwise.
int RecordingGraphic::IsFrameSkipped() { return forward ? CGraphicD3D::IsFrameSkipped() : skipped; }

// This empties only the recorded lists; the recording, forward and skipped fields keep their
// values.
void RecordingGraphic::Clear() {
    sprites.clear();
    lines.clear();
    clouds.clear();
    tides.clear();
    modes.clear();
}
