// Weather over the map view: rain streaks, falling animated images (with or
// without a landing image), short animations along the top edge, a static and
// a scrolling cloud layer, and the sea tide list. The host calls, once:
//
//     weather->Init(viewWidth, viewHeight);
//     weather->SetWeather(kind);                  // 0 none, 1 to 13
//
// then once per game tick, inside the open frame (landing images are drawn
// from Update):
//
//     weather->Update(tileX, tileY, pixelX, pixelY);
//
// and once per drawn frame:
//
//     weather->Draw(tileX, tileY, screenX, screenY);
//     weather->GetSeaTideList()->UpdateAndDraw(tileX, tileY, left, top, width, height);
//
// Particles live in view pixels and move with the map when the view scrolls
// (map cells are 64 x 32 pixels). Images come from texture library 49 (the
// rain splash from library 3) with the asynchronous request; an image that is
// not loaded yet is not drawn this time.
//
// Worth knowing:
// - While the light is enabled, rain takes the light's ambient colour. The
//   light starts enabled with ambient 0 (transparent black), so rain is
//   invisible until the host sets an ambient colour or disables the light.
// - Landing images are drawn from Update, not from Draw.
// - Rain splash images are requested but never drawn.
// - Kind-4 particles move and turn but are not drawn.
//
// The virtual slots are in their fixed order (0 to 27; the tide list 0 and 1).
#pragma once

#include <cstdint>

// The most particles SetParticleCount accepts; larger or negative counts are
// refused and the particles kept.
constexpr int kMaxWeatherParticles = 65536;

class CWeatherInterface {
public:
    // Sea tides: a wave image that grows as it travels along one of eight
    // directions (0 up, then clockwise in steps of 45 degrees), fades in and
    // out, and reports its end to the host's OnSeaTideEnd with the two values
    // given at its start. The list belongs to the weather; it has no
    // destructor slot and is never deleted by the host.
    class CSeaTideListInterface {
    public:
        // Slot 0: kind 0 moves out and back, kind 1 moves outwards; (x, y) is
        // the start in map pixels; the low byte of 'direction' is used.
        // Other kinds and directions above 7 are refused. An idle record is
        // taken first, else the oldest tide, which is ended (and reported,
        // unless it was never stepped) first.
        virtual void StartTide(int kind, int size, int x, int y, int direction, int value1, int value2) = 0;
        // Slot 1: steps every tide around the view's tile and draws it into
        // the view box (left, top, width, height in map pixels).
        virtual void UpdateAndDraw(int tileX, int tileY, int left, int top, int width, int height) = 0;

    protected:
        ~CSeaTideListInterface() = default;
    };

    virtual ~CWeatherInterface() {}                                                  // 0
    // The view size; false (nothing changed) unless both sides are above 0.
    // Resets the kind to 0 and every setting to its default.
    virtual bool Init(int width, int height) = 0;                                    // 1
    // Chooses a kind and its lifetime, speed, density and particle count.
    virtual void SetWeather(int kind) = 0;                                           // 2
    virtual int GetWeather() = 0;                                                    // 3
    // 0 to kMaxWeatherParticles; new records are idle.
    virtual void SetParticleCount(int count) = 0;                                    // 4
    virtual int GetParticleCount() = 0;                                              // 5
    virtual void SetLifetime(int frames) = 0;                                        // 6
    virtual int GetLifetime() = 0;                                                   // 7
    // Percent chance per idle particle and draw to start; clamped to 0..100.
    virtual void SetDensity(int percent) = 0;                                        // 8
    virtual int GetDensity() = 0;                                                    // 9
    virtual CSeaTideListInterface* GetSeaTideList() = 0;                             // 10
    // Velocity of kind-4 particles.
    virtual void SetDrift(int x, int y) = 0;                                         // 11
    virtual void SetSpeed(int speed) = 0;                                            // 12
    virtual void GetDrift(int* x, int* y) = 0;                                       // 13
    virtual int GetSpeed() = 0;                                                      // 14
    virtual void SetFlakeSize(int size) = 0;                                         // 15
    // The rain streak vector.
    virtual void SetDirection(int x, int y) = 0;                                     // 16
    virtual int GetFlakeSize() = 0;                                                  // 17
    virtual void GetDirection(int* x, int* y) = 0;                                   // 18
    // Scrolling clouds move (n + 100) / 10 pixels a second.
    virtual void SetCloudSpeed(int n) = 0;                                           // 19
    // Added to 155 for the static cloud layer (then clamped to 110..190).
    virtual void SetCloudBrightness(int n) = 0;                                      // 20
    virtual int GetCloudBrightness() = 0;                                            // 21
    // Colour of the cloud kinds; 0xFFFFFFFF (-1) uses each kind's default.
    virtual void SetColor(uint32_t colour) = 0;                                      // 22
    virtual uint32_t GetColor() = 0;                                                 // 23
    // The view's position in map pixels; live particles move with it. The
    // first call after Init only records the position.
    virtual void Scroll(int x, int y) = 0;                                           // 24
    // Once per game tick: scrolls to pixel + tile x (64, 32), then the rain
    // splash countdown, the kind-4 step or the landing images.
    virtual void Update(int tileX, int tileY, int pixelX, int pixelY) = 0;           // 25
    // Once per frame: the current kind.
    virtual void Draw(int tileX, int tileY, int screenX, int screenY) = 0;           // 26
    // The static cloud layer in 'colour'.
    virtual void DrawClouds(int tileX, int tileY, int screenX, int screenY, uint32_t colour) = 0;  // 27
};
