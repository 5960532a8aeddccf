// The names and numbers under which the font object and its text rasterisers report a failure to the
// host (ReportException: source name, "Class::Method", line). They are fixed
// here rather than taken from __LINE__: hosts file and match crash reports by
// these values, so they must not change when the code moves between files or
// functions are split.
#pragma once

namespace text {

constexpr const char* kSource = "FontD3D";

constexpr int kLineSetGlyphGamma = 52;  // CFontD3D::SetGlyphGamma
constexpr int kLineGetTextWidth = 59;  // CFontD3D::GetTextWidth
constexpr int kLineDrawText = 110;  // CFontD3D::DrawText
constexpr int kLineDrawTextClipped = 124;  // CFontD3D::DrawTextClipped
constexpr int kLineDrawTextTransformed = 140;  // CFontD3D::DrawTextTransformed
constexpr int kLineDrawTextSlice = 157;  // CFontD3D::DrawTextSlice
constexpr int kLineDrawTextBox = 215;  // CFontD3D::DrawTextBox
constexpr int kLineGetTextTexFNT = 825;  // CFontD3D::GetTextTexFNT
constexpr int kLineGetTextTexFreeType = 997;  // CFontD3D::GetTextTexFreeType
constexpr int kLineGetWordPixel = 548;  // CFontD3D::GetWordPixel

}  // namespace text
