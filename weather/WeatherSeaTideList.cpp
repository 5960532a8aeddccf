// CWeather::CSeaTideList: 64 sea tides, each a wave quad that grows along
// one of eight directions, fades in and out over 250 ages and reports its end
// to the host.
#include <cmath>

#include "core/Failure.h"
#include "core/Host.h"
#include "engine/GraphicInterface.h"
#include "engine/TexManagerInterface.h"
#include "weather/Weather.h"
#include "weather/WeatherMath.h"
#include "weather/WeatherReport.h"

using weather::Add;
using weather::Clamp32;

namespace {


// Directions 0..7: up, then clockwise in steps of 45 degrees.
constexpr double kDirections[8][2] = {{0.0, -1.0},     {0.7071, -0.7071}, {1.0, 0.0},   {0.7071, 0.7071},
                                      {0.0, 1.0},      {-0.7071, 0.7071}, {-1.0, 0.0},  {-0.7071, -0.7071}};

// The window around the view's tile outside which a tide ends.
constexpr int64_t kWindowX = 2000;
constexpr int64_t kWindowY = 1500;
// A tide is drawn unless it lies this far or further outside the box.
constexpr int64_t kCullMargin = 256;
// Kind 0 grows while its age is below this, then shrinks back.
constexpr int kTurnAge = 126;

}  // namespace

void CWeather::CSeaTideList::End(sSeaTide_t& tide) {
    // A tide that never stepped (age 0) ends without telling the host.
    const bool tell = tide.age > 0;
    tide.age = -1;
    if (tell) TellEnd(tide.value1, tide.value2);
}

void CWeather::CSeaTideList::TellEnd(int value1, int value2) {
    CEngineHostInterface* host = GetHost();
    if (!host) return;
    // Cleared however the callback returns.
    struct sTelling_t {
        bool& flag;
        ~sTelling_t() { flag = false; }
    } telling{m_telling};
    m_telling = true;
    host->OnSeaTideEnd(value1, value2);
}

int CWeather::CSeaTideList::PickRecord() const {
    // An idle record first; otherwise the oldest tide (the first of equals),
    // so a tide started this frame is not the one replaced.
    int oldest = 0;
    for (int i = 0; i < kCapacity; ++i) {
        if (m_tides[i].age < 0) return i;
        if (m_tides[i].age > m_tides[oldest].age) oldest = i;
    }
    return oldest;
}

void CWeather::CSeaTideList::StartTide(int kind, int size, int x, int y, int direction, int value1, int value2) {
    GuardedVoid(weather::kSource, "CWeather::CSeaTideList::StartTide", weather::kLineStartTide, [&] {
        // Other kinds would never age and hold their record for ever; the
        // direction indexes an eight-entry table.
        const int lowByte = direction & 0xFF;
        if ((kind != 0 && kind != 1) || lowByte > 7) return;
        sSeaTide_t& tide = m_tides[PickRecord()];
        // From inside OnSeaTideEnd a start never ends a running tide, which
        // would call the host again from its own callback.
        if (m_telling && tide.age > 0) return;
        // The new tide is in place before the host hears of the one it
        // replaces.
        const sSeaTide_t replaced = tide;
        tide.kind = kind;
        tide.size = size;
        tide.baseX = tide.x = x;
        tide.baseY = tide.y = y;
        tide.direction = lowByte;
        tide.value1 = value1;
        tide.value2 = value2;
        tide.age = 0;
        if (replaced.age > 0) TellEnd(replaced.value1, replaced.value2);
    });
}

void CWeather::CSeaTideList::Step(sSeaTide_t& tide, int tileX, int tileY) {
    if (tide.age < 0) return;
    if (std::llabs(int64_t{tide.x} - int64_t{tileX} * 64) > kWindowX ||
        std::llabs(int64_t{tide.y} - int64_t{tileY} * 32) > kWindowY) {
        End(tide);
        return;
    }
    const int a = tide.age;
    const double dx = kDirections[tide.direction][0], dy = kDirections[tide.direction][1];
    double offset = 0.0;
    if (tide.kind == 1) {
        tide.size = Add(tide.size, 1);
        tide.age += 2;
        offset = 80.0 - 80.0 * std::cos(a / 80.0);
    } else {
        int c = 0;
        if (a < kTurnAge) {
            tide.size = Add(tide.size, 2);
            tide.age += 3;
            c = a;
        } else {
            tide.age += 4;
            c = kLastAge - a;
        }
        offset = std::sin(c / 100.0) * 80.0 * 0.35;
    }
    tide.x = Add(tide.baseX, static_cast<int64_t>(offset * dx));
    tide.y = Add(tide.baseY, static_cast<int64_t>(offset * dy));
    if (tide.age > kLastAge) End(tide);
}

void CWeather::CSeaTideList::DrawTide(const sSeaTide_t& tide, int64_t left, int64_t top, int64_t right,
                                      int64_t bottom) {
    if (tide.age <= 0) return;
    if (left >= tide.x + kCullMargin || tide.x - kCullMargin >= right || top >= tide.y + kCullMargin ||
        tide.y - kCullMargin >= bottom) {
        return;
    }
    const int age = tide.age;
    const uint32_t level = age <= 75 ? static_cast<uint32_t>(age * 255 / 75)
                           : age < 175 ? 255u
                                       : static_cast<uint32_t>((kLastAge - age) * 255 / 75);
    if (!m_textures || !m_graphic) return;
    CTextureInterface* texture = m_textures->GetTextureAsync(kImageLibrary * 65536 + kImage, kImageKind, nullptr);
    if (!texture) return;
    m_graphic->DrawTideTexture(Clamp32(tide.x - left), Clamp32(tide.y - top), texture, static_cast<float>(tide.size),
                             tide.direction, 0xFF000000u + level * 0x10101u);
}

void CWeather::CSeaTideList::UpdateAndDraw(int tileX, int tileY, int left, int top, int width, int height) {
    GuardedVoid(weather::kSource, "CWeather::CSeaTideList::UpdateAndDraw", weather::kLineUpdateAndDraw, [&] {
        if (m_telling) return;
        const int64_t right = int64_t{left} + width, bottom = int64_t{top} + height;
        for (sSeaTide_t& tide : m_tides) {
            Step(tide, tileX, tileY);
            DrawTide(tide, left, top, right, bottom);
        }
    });
}
