// The light map: darkens the view by an ambient colour and brightens it again
// around light images. Each frame the host calls, between BeginFrame and
// EndFrame of the graphics object:
//
//     light->BeginLights();
//     light->AddLight(...);      // additive, centred on its anchor
//     light->AddLightEx(...);    // alpha-blended, rotated
//     light->Render();
//
// Positions and scales are in view pixels; images are texture ids (library x
// 65536 + index). The virtual slots below are in their fixed order (0 to 8).
#pragma once

#include <cstdint>

class CLightInterface {
public:
    virtual ~CLightInterface() {}                                                                   // 0
    // Render does nothing while disabled (it still empties the list).
    virtual void SetEnabled(int value) = 0;                                                         // 1
    virtual int IsEnabled() = 0;                                                                    // 2
    // The ambient colour: the light map is cleared to it; the background
    // light gets its inverted colour. Returns 0.
    virtual int SetAmbient(uint32_t colour) = 0;                                                    // 3
    virtual uint32_t GetAmbient() = 0;                                                              // 4
    // Starts a frame's list with the background light.
    virtual void BeginLights() = 0;                                                                 // 5
    // Up to 255 lights a frame; later ones are ignored.
    virtual void AddLight(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour) = 0;  // 6
    virtual void AddLightEx(int x, int y, int32_t image, float scaleX, float scaleY, uint32_t colour,
                            float rotation) = 0;                                                    // 7
    // Paints the lights into the light map and multiplies the view with it.
    virtual void Render() = 0;                                                                      // 8
};
