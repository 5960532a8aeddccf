// Weather and sea tide values as the server hands them to the host and the
// host to the weather object: a sequence of settings, ticks, scrolls,
// updates and draws with any values, drawn by the real graphics object on the
// software device with every weather image the texture manager can give.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzGraphics.h"
#include "graphics/Light.h"
#include "platform/win/Time.h"
#include "testing/TextureSupport.h"
#include "texture/TexManager.h"
#include "weather/Weather.h"

namespace {

constexpr int kMaxSteps = 64;
// Particle counts the object accepts are drawn modulo this, so that one
// input stays fast; counts it refuses are passed as they come.
constexpr int kCountModulus = 513;

uint32_t g_tick = 1000;

// Four frames of different colours: the cloud effect fades through frames 0..3.
void AddImage(CTexManager& manager, int library, int index) {
    std::vector<sPicture_t> frames;
    for (uint32_t f = 0; f < 4; ++f) {
        const uint32_t c = 0xFFC08040u - f * 0x10203000u;
        frames.push_back(MakePicture(8 + 4 * static_cast<int>(f), 8, [c](int x, int) { return c ^ uint32_t(x); }));
    }
    std::string error;
    const std::vector<uint8_t> bytes = EncodeTex(frames, sTexEncodeOptions_t{}, &error);
    if (bytes.empty()) fuzz::Fail("weather image not encoded");
    const int32_t id = library * 65536 + index;
    manager.DecodeTexture(id, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (!manager.GetTextureAsync(id, CWeather::kImageKind, nullptr)) fuzz::Fail("weather image not loaded");
}

// What the weather draws with and takes from.
struct sWeatherWorld_t {
    CGraphicD3D& graphic;
    CTexManager& manager;
    CLight& light;
};

// The graphics object, the texture manager with the images of library 49
// (500..599) and the rain splashes of library 3, the light and the clock.
const sWeatherWorld_t& Setup() {
    // Never destroyed, like the graphics object.
    static const sWeatherWorld_t world = [](CGraphicD3D& g) -> sWeatherWorld_t {
        auto* manager = new CTexManager(nullptr);
        auto* light = new CLight(&g, manager);
        platform::SetTickCountHook([] { return g_tick; });
        for (int index = 500; index < 600; ++index) AddImage(*manager, CWeather::kImageLibrary, index);
        for (int index = 800; index < 804; ++index) AddImage(*manager, 3, index);
        return {g, *manager, *light};
    }(fuzz::SoftwareGraphic());
    return world;
}

int Count(fuzz::Input& in) {
    const int count = static_cast<int>(in.U32());
    return count >= 0 && count <= 65536 ? count % kCountModulus : count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sWeatherWorld_t& world = Setup();
    CGraphicD3D& graphic = world.graphic;
    fuzz::GraphicHost().ClearCalls();  // the tides' end reports
    g_tick = 1000;
    fuzz::Input in(data, size);
    CWeather weather(&graphic, &world.manager, &world.light);
    CWeatherInterface::CSeaTideListInterface* tides = weather.GetSeaTideList();
    graphic.SetFrameDue(1);
    graphic.BeginFrame();
    auto I = [&in] { return static_cast<int>(in.U32()); };
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        switch (in.U8() % 20) {
            case 0: { const int w = I(); weather.Init(w, I()); break; }
            case 1: weather.SetWeather(I()); break;
            case 2: weather.SetParticleCount(Count(in)); break;
            case 3: weather.SetLifetime(I()); break;
            case 4: weather.SetDensity(I()); break;
            case 5: { const int x = I(); weather.SetDrift(x, I()); break; }
            case 6: weather.SetSpeed(I()); break;
            case 7: weather.SetFlakeSize(I()); break;
            case 8: { const int x = I(); weather.SetDirection(x, I()); break; }
            case 9: weather.SetCloudSpeed(I()); break;
            case 10: weather.SetCloudBrightness(I()); break;
            case 11: weather.SetColor(in.U32()); break;
            case 12: { const int x = I(); weather.Scroll(x, I()); break; }
            case 13: g_tick += in.U32(); break;
            case 14: { const int a = I(), b = I(), c = I(); weather.Update(a, b, c, I()); break; }
            case 15: { const int a = I(), b = I(), c = I(); weather.Draw(a, b, c, I()); break; }
            case 16: {
                const int a = I(), b = I(), c = I(), d = I();
                weather.DrawClouds(a, b, c, d, in.U32());
                break;
            }
            case 17: {
                const int kind = I(), tideSize = I(), x = I(), y = I(), direction = I(), v1 = I();
                tides->StartTide(kind, tideSize, x, y, direction, v1, I());
                break;
            }
            case 18: {
                const int a = I(), b = I(), c = I(), d = I(), e = I();
                tides->UpdateAndDraw(a, b, c, d, e, I());
                break;
            }
            case 19: graphic.SetFrameDue(1), graphic.EndFrame(nullptr), graphic.BeginFrame(); break;
        }
        // The getters answer within the object's own ranges.
        int x = 0, y = 0;
        weather.GetDrift(&x, &y);
        weather.GetDirection(&x, &y);
        FUZZ_CHECK(weather.GetParticleCount() >= 0 && weather.GetParticleCount() <= 65536);
    }
    graphic.EndFrame(nullptr);
    return 0;
}
