// Fixture of the weather tests: a seeded weather object, the real texture
// manager fed with flat-coloured images through DecodeTexture, the real
// light, injected ticks, and a graphics object without a device that records
// the drawing calls the weather makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "platform/win/Time.h"
#include "testing/FakeHost.h"
#include "testing/RecordingGraphic.h"
#include "testing/TextureSupport.h"
#include "texture/TexManager.h"
#include "weather/Weather.h"

namespace weathertest {

constexpr int32_t Id(int library, int index) { return library * 65536 + index; }

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHost(&host);
        platform::SetTickCountHook([this] { return tick; });
        weather = std::make_unique<CWeather>(&graphic, &manager, &light);
    }
    void TearDown() override {
        weather.reset();
        manager.ClearCache();
        platform::SetTickCountHook(nullptr);
        SetHost(nullptr);
    }

    // A flat-coloured image of 'frames' frames (each a different colour),
    // handed to the texture manager and collected into its cache.
    CTextureInterface* AddImage(int32_t id, int frames = 1, int width = 8, int height = 8,
                                uint32_t rgba = 0xFFFFFFFFu) {
        std::vector<sPicture_t> pictures;
        for (int f = 0; f < frames; ++f) {
            const uint32_t c = rgba - static_cast<uint32_t>(f) * 0x01000000u;
            pictures.push_back(MakePicture(width, height, [c](int, int) { return c; }));
        }
        sTexEncodeOptions_t options;
        options.format = 0;
        std::string error;
        const std::vector<uint8_t> bytes = EncodeTex(pictures, options, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        manager.DecodeTexture(id, bytes.data(), static_cast<unsigned>(bytes.size()));
        CTextureInterface* texture = manager.GetTextureAsync(id, CWeather::kImageKind, nullptr);
        EXPECT_NE(texture, nullptr);
        return texture;
    }

    // Particles with positive life.
    int Live() const {
        int live = 0;
        for (int i = 0; i < weather->GetParticleCount(); ++i) live += weather->GetParticle(i).life > 0;
        return live;
    }

    FakeHost host;
    RecordingGraphic graphic;
    CTexManager manager{nullptr};
    CLight light{&graphic, &manager};
    uint32_t tick = 1000;
    std::unique_ptr<CWeather> weather;
};

}  // namespace weathertest
