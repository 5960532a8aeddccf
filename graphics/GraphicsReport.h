// The names and numbers under which the graphics object and the light report a failure to the
// host (ReportException: source name, "Class::Method", line). They are fixed
// here rather than taken from __LINE__: hosts file and match crash reports by
// these values, so they must not change when the code moves between files or
// functions are split.
#pragma once

namespace graphics {

constexpr const char* kSource = "GraphicD3D";
constexpr const char* kSourceLight = "Light";

constexpr int kLineSetRenderMode = 86;  // CGraphicD3D::SetRenderMode
constexpr int kLineDrawTextureNL = 131;  // CGraphicD3D::DrawTextureNL
constexpr int kLineDrawTextureFX = 186;  // CGraphicD3D::DrawTextureFX
constexpr int kLineDrawPartTexture = 192;  // CGraphicD3D::DrawPartTexture
constexpr int kLineDrawTextureNL_Trans = 200;  // CGraphicD3D::DrawTextureNL_Trans
constexpr int kLineDrawTextureThreePart = 230;  // CGraphicD3D::DrawTextureThreePart
constexpr int kLineDrawTextureNinePart = 249;  // CGraphicD3D::DrawTextureNinePart
constexpr int kLineDrawTextureTL = 276;  // CGraphicD3D::DrawTextureTL
constexpr int kLineDrawTextureMM = 351;  // CGraphicD3D::DrawTextureMM
constexpr int kLineDrawTideTexture = 115;  // CGraphicD3D::DrawTideTexture
constexpr int kLineDrawCloudTexture = 209;  // CGraphicD3D::DrawCloudTexture
constexpr int kLineDrawFillRect = 58;  // CGraphicD3D::DrawFillRect
constexpr int kLineDrawRect = 68;  // CGraphicD3D::DrawRect
constexpr int kLineDrawRectangleWithFrame = 88;  // CGraphicD3D::DrawRectangleWithFrame
constexpr int kLineDrawLine = 103;  // CGraphicD3D::DrawLine
constexpr int kLineDrawGradientLine = 116;  // CGraphicD3D::DrawGradientLine
constexpr int kLineDrawLineList = 130;  // CGraphicD3D::DrawLineList
constexpr int kLineDrawTriangle = 152;  // CGraphicD3D::DrawTriangle
constexpr int kLineDrawD3DTexture = 166;  // CGraphicD3D::DrawD3DTexture
constexpr int kLineDrawArcTexture = 187;  // CGraphicD3D::DrawArcTexture
constexpr int kLineSaveScreenshot = 16;  // CGraphicD3D::SaveScreenshot
constexpr int kLineLightRender = 119;  // CLight::Render

}  // namespace graphics
