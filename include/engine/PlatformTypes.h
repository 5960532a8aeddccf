// Basic types shared by the host boundary and the platform layer: window
// handles, rectangles, points and 32-bit ARGB colours.
#pragma once

#include <cstdint>

// An opaque window handle; windows are created by the host through the
// platform layer.
struct HWND__;
typedef HWND__* HWND;

// Rectangle of four signed 32-bit integers; right and bottom are exclusive.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct POINT {
    int32_t x;
    int32_t y;
};

// 32-bit colour: alpha in the top byte, then red, green and blue.
typedef uint32_t D3DCOLOR;

// Presentation parameters of the graphics device; defined by the device layer.
struct D3DPRESENT_PARAMETERS;
