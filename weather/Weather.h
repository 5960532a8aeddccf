// CWeather: the weather kinds over the map view and the sea tide list.
// Randomness comes from a source per object and time only from
// GetTickCount, so tests can seed the one and inject the other.
//
// Uses: the graphics object (drawing), the texture manager (images) and the
// light (the rain colour), all through their interfaces, handed in by the
// root. Without the graphics object nothing is drawn, without the texture
// manager no image is found, without the light the rain keeps its own colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/WeatherInterface.h"
#include "weather/WeatherRandom.h"

class CGraphicInterface;
class CLightInterface;
class CTexManagerInterface;
class CTextureInterface;

class CWeather : public CWeatherInterface {
public:
    static constexpr int kImageLibrary = 49;
    static constexpr int kSplashLibrary = 3;
    static constexpr int kImageKind = 11;
    static constexpr int kRainChangePeriod = 3000;
    static constexpr int kScrollMargin = 32;
    static constexpr int kCloudLayerSize = 2048;
    static constexpr uint32_t kUseDefaultColour = 0xFFFFFFFFu;

    // One weather particle. Rain uses the velocity and the streak, kind 4
    // velocity, size and angle, the image kinds the vertical velocity, the
    // animation counter and divisor, the variant and the size in percent. A
    // particle is idle when its life is 0 or less; image kinds wait while it
    // is negative.
    struct sParticle_t {
        int32_t x = 0;
        int32_t y = 0;
        int32_t life = 0;
        int32_t velocityX = 0;
        int32_t velocityY = 0;
        int32_t streakX = 0;
        int32_t streakY = 0;
        int32_t size = 0;
        int32_t angle = 0;
        int32_t angleStep = 0;
        int32_t counter = 0;
        int32_t variant = 0;
        int32_t divisor = 1;
    };

    // The sea tides: 64 records, idle at age -1.
    //
    // The host hears of an ended tide (OnSeaTideEnd) once its record is idle
    // or already holds the tide that replaced it, so a tide the host starts
    // from the callback takes a free record. The callback is never entered
    // again from inside itself: there, StartTide does not replace a running
    // tide (the start is dropped when no record is free) and UpdateAndDraw
    // does nothing.
    class CSeaTideList : public CSeaTideListInterface {
    public:
        static constexpr int kCapacity = 64;
        static constexpr int kImage = 550;
        static constexpr int kLastAge = 250;

        struct sSeaTide_t {
            int32_t kind = 0;
            int32_t size = 0;
            int32_t baseX = 0;
            int32_t baseY = 0;
            int32_t x = 0;
            int32_t y = 0;
            int32_t value1 = 0;
            int32_t value2 = 0;
            int32_t age = -1;
            int32_t direction = 0;
        };

        // Draws through 'graphic' with the wave image from 'textures'.
        CSeaTideList(CGraphicInterface* graphic, CTexManagerInterface* textures)
            : m_graphic(graphic), m_textures(textures) {}
        ~CSeaTideList() = default;
        CSeaTideList(const CSeaTideList&) = delete;
        CSeaTideList& operator=(const CSeaTideList&) = delete;

        void StartTide(int kind, int size, int x, int y, int direction, int value1, int value2) override;
        void UpdateAndDraw(int tileX, int tileY, int left, int top, int width, int height) override;

        // For tests.
        const sSeaTide_t& GetTide(int index) const { return m_tides[index < 0 || index >= kCapacity ? 0 : index]; }

    private:
        int PickRecord() const;
        void Step(sSeaTide_t& tide, int tileX, int tileY);
        void DrawTide(const sSeaTide_t& tide, int64_t left, int64_t top, int64_t right, int64_t bottom);
        // Makes the record idle, then tells the host when the tide had stepped.
        void End(sSeaTide_t& tide);
        void TellEnd(int value1, int value2);

        CGraphicInterface* m_graphic;
        CTexManagerInterface* m_textures;
        sSeaTide_t m_tides[kCapacity];
        // Set while the host is in OnSeaTideEnd.
        bool m_telling = false;
    };

    CWeather(CGraphicInterface* graphic, CTexManagerInterface* textures, CLightInterface* light);
    ~CWeather() override;
    CWeather(const CWeather&) = delete;
    CWeather& operator=(const CWeather&) = delete;

    bool Init(int width, int height) override;
    void SetWeather(int kind) override;
    int GetWeather() override;
    void SetParticleCount(int count) override;
    int GetParticleCount() override;
    void SetLifetime(int frames) override;
    int GetLifetime() override;
    void SetDensity(int percent) override;
    int GetDensity() override;
    CSeaTideListInterface* GetSeaTideList() override;
    void SetDrift(int x, int y) override;
    void SetSpeed(int speed) override;
    void GetDrift(int* x, int* y) override;
    int GetSpeed() override;
    void SetFlakeSize(int size) override;
    void SetDirection(int x, int y) override;
    int GetFlakeSize() override;
    void GetDirection(int* x, int* y) override;
    void SetCloudSpeed(int n) override;
    void SetCloudBrightness(int n) override;
    int GetCloudBrightness() override;
    void SetColor(uint32_t colour) override;
    uint32_t GetColor() override;
    void Scroll(int x, int y) override;
    void Update(int tileX, int tileY, int pixelX, int pixelY) override;
    void Draw(int tileX, int tileY, int screenX, int screenY) override;
    void DrawClouds(int tileX, int tileY, int screenX, int screenY, uint32_t colour) override;

    // Engine-side hooks, for tests: the random source's seed, the particles,
    // the rain's change counter and the scrolling layer's position.
    void SeedRandom(uint32_t seed) { m_random.Seed(seed); }
    const sParticle_t& GetParticle(int index) const { return m_particles.at(static_cast<std::size_t>(index)); }
    int GetRainCounter() const { return m_rainCounter; }
    void SetRainCounter(int value) { m_rainCounter = value; }
    double GetCloudPosition() const { return m_cloudPosition; }
    float GetCloudSpeed() const { return m_cloudSpeed; }

private:
    bool HasView() const { return m_width > 0 && m_height > 0; }
    bool HasLanding() const;
    void Resize(int count);
    CTextureInterface* Image(int library, int index);
    void DrawImage(CTextureInterface* texture, const sParticle_t& particle, bool selectFrame);

    void RainPass();
    void RainUpdatePass();
    void ChangeRain();
    void Kind4Step();
    void FallingPass();
    void StartFalling(sParticle_t& particle);
    void LandingPass();
    void TopEdgePass();
    void ScrollingCloudPass(int tileX, int tileY, int screenX, int screenY, uint32_t colour);
    bool CloudImages(CTextureInterface** textures);
    int FallingSize();
    int32_t WaitLife();
    int FallingImage(const sParticle_t& particle) const;
    int LandingImage(const sParticle_t& particle) const;

    CGraphicInterface* m_graphic;
    CTexManagerInterface* m_textures;
    CLightInterface* m_light;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_kind = 0;
    int32_t m_lifetime = 0;
    int32_t m_density = 20;
    int32_t m_speed = 45;
    int32_t m_directionX = -23;
    int32_t m_directionY = 120;
    int32_t m_driftX = 2;
    int32_t m_driftY = 10;
    int32_t m_flakeSize = 32;
    int32_t m_cloudBrightness = 0;
    uint32_t m_colour = kUseDefaultColour;
    bool m_scrolled = false;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    std::vector<sParticle_t> m_particles;
    float m_cloudSpeed = 10.0f;
    uint32_t m_cloudTick = 0;
    double m_cloudPosition = 0.0;
    int32_t m_rainCounter = 0;
    CWeatherRandom m_random;
    CSeaTideList m_tides;
};
