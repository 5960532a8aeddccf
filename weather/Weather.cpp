// CWeather: settings, kinds, scrolling and the per-tick and per-frame passes.
//
// Every value a host passes in may be extreme: products and sums with it are
// formed in 64 bits and clamped (WeatherMath.h), and every modulo goes
// through the random source's Below, which answers 0 for a range that is not
// positive.
#include "weather/Weather.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/Failure.h"
#include "engine/GraphicInterface.h"
#include "engine/LightInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "platform/win/Time.h"
#include "weather/WeatherMath.h"
#include "weather/WeatherReport.h"

using weather::Add;
using weather::Clamp32;
using weather::MulDiv;

namespace {


// Passed as the colour argument of every DrawTextureFX call made for falling, landing and top-edge
// images.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Kind 2 uses this only when the host colour equals kUseDefaultColour, so that exact value can
// never reach the cloud draw as a colour of its own.
constexpr uint32_t kStaticCloudColour = 0xFFEFEFEFu;
constexpr uint32_t kScrollingCloudColour = 0xFFC8AA70u;
// Rain streaks run from the start colour at the drop to the end colour at the streak's tip; with
// an enabled light both ends take the ambient instead.
constexpr uint32_t kRainStartColour = 0x33C8E7FFu;
constexpr uint32_t kRainEndColour = 0x77C8E7FFu;
// Indexes in kImageLibrary; CloudImages needs all four to resolve, or no cloud layer is drawn.
constexpr int kCloudImages[4] = {501, 502, 503, 504};
// Rain drops above this life fall; below it they count down their splash.
constexpr int kSplashLife = 12;
// Kinds with a landing image fall while their life is at least this.
constexpr int kLandingLife = 150;
// Starting life of a kind 10 image, so each one is drawn for 32 frames and then waits.
constexpr int kTopEdgeLife = 32;
// Lets kind 10 images start up to this many pixels left of the view, so they can enter from beyond
// its left edge.
constexpr int kTopEdgeMargin = 256;
// Views wider than this get more particles, and kind 10 images 20% larger.
constexpr int kWideView = 900;

}  // namespace

// The cloud tick starts at construction, so the first scrolling-cloud frame measures its elapsed
// time from here; the tide list draws through the same graphics and texture objects.
CWeather::CWeather(CGraphicInterface* graphic, CTexManagerInterface* textures, CLightInterface* light)
    : m_graphic(graphic),
      m_textures(textures),
      m_light(light),
      m_cloudTick(GetTickCount()),
      m_tides(graphic, textures) {}

CWeather::~CWeather() = default;

// ---- Settings -------------------------------------------------------------------------------------

bool CWeather::Init(int width, int height) {
    // The array is built in a local and swapped in, so a failed allocation changes nothing; only
    // after the swap do the settings return to these defaults with kind 0, while colour, cloud
    // speed, cloud position and the rain counter keep their values.
    return Guarded(weather::kSource, "CWeather::Init", weather::kLineInit, false, [&] {
        // A view without area would make "random view width" meaningless.
        if (width <= 0 || height <= 0) return false;
        // For example, an 800 by 600 view gets 120 particles and a 1024 wide one 160, until
        // SetWeather resizes.
        const int count = width <= kWideView ? 120 : 160;
        std::vector<sParticle_t> particles(static_cast<size_t>(count));
        m_particles.swap(particles);
        m_width = width;
        m_height = height;
        m_kind = 0;
        m_lifetime = 0;
        m_density = 20;
        m_speed = 45;
        m_directionX = -23;
        m_directionY = 120;
        m_driftX = 2;
        m_driftY = 10;
        m_flakeSize = 32;
        m_cloudBrightness = 0;
        m_scrolled = false;
        m_scrollX = m_scrollY = 0;
        return true;
    });
}

// Kinds whose particles end their fall in a landing image: their life carries an extra
// kLandingLife that LandingPass counts down after the fall.
bool CWeather::HasLanding() const {
    switch (m_kind) {
        case 5: case 6: case 9: case 11: case 12: case 13: return true;
        default: return false;
    }
}

// The count is not range-checked here: SetParticleCount checks it, SetWeather passes fixed counts;
// shrinking drops records from the end.
void CWeather::Resize(int count) {
    // New records are idle; an allocation failure leaves the array as it was.
    m_particles.resize(static_cast<size_t>(count));
}

// Only kinds 1 and 5 to 13 set speed, density, lifetime and count; any other kind only changes
// m_kind and leaves particles and settings as they are.
void CWeather::SetWeather(int kind) {
    GuardedVoid(weather::kSource, "CWeather::SetWeather", weather::kLineSetWeather, [&] {
        m_kind = kind;
        const bool wide = m_width > kWideView;
        // Lives of -200 to -1 make image particles wait a random number of frames before their
        // first start, so they do not all begin together.
        auto waitingLives = [this] {
            for (sParticle_t& p : m_particles) p.life = m_random.Below(200) - 200;
        };
        switch (kind) {
            case 1:
                // The rain lifetime grows with view height: a 600 high view gives about 14 plus
                // 12, so roughly 26 frames.
                m_lifetime = Add(MulDiv(m_height, 12, 500), 12);
                m_speed = 45;
                m_directionX = -23;
                m_directionY = 120;
                m_density = 20;
                Resize(wide ? 150 : 100);
                break;
            case 5: case 6: case 9: case 7: case 8: case 11: case 12: case 13: {
                // A 600 high view gives a lifetime of about 144 frames.
                m_lifetime = MulDiv(m_height, 120, 500);
                m_speed = 3;
                m_flakeSize = 32;
                m_density = 100;
                // Kinds 7 and 8 use 130 or 180 particles, 11 to 13 use 150 or 200, the rest 200 or
                // 280, the larger counts for wide views.
                const int count = kind == 7 || kind == 8 ? (wide ? 180 : 130)
                                  : kind >= 11          ? (wide ? 200 : 150)
                                                        : (wide ? 280 : 200);
                Resize(count);
                waitingLives();
                break;
            }
            case 10:
                m_lifetime = MulDiv(m_height, 12, 500);
                m_speed = 40;
                m_density = 100;
                Resize(wide ? 50 : 30);
                waitingLives();
                break;
            default:
                break;
        }
    });
}

int CWeather::GetWeather() { return m_kind; }

void CWeather::SetParticleCount(int count) {
    GuardedVoid(weather::kSource, "CWeather::SetParticleCount", weather::kLineSetParticleCount, [&] {
        // A count outside 0..kMaxWeatherParticles is ignored and the array is left unchanged.
        if (count < 0 || count > kMaxWeatherParticles) return;
        Resize(count);
    });
}

int CWeather::GetParticleCount() { return static_cast<int>(m_particles.size()); }

void CWeather::SetLifetime(int frames) { m_lifetime = frames; }

int CWeather::GetLifetime() { return m_lifetime; }

// Density is the percent chance per frame that an idle rain or kind 4 particle starts, and
// shortens the wait in WaitLife.
void CWeather::SetDensity(int percent) { m_density = std::clamp(percent, 0, 100); }

int CWeather::GetDensity() { return m_density; }

CWeatherInterface::CSeaTideListInterface* CWeather::GetSeaTideList() { return &m_tides; }

void CWeather::SetDrift(int x, int y) {
    m_driftX = x;
    m_driftY = y;
}

void CWeather::SetSpeed(int speed) { m_speed = speed; }

void CWeather::GetDrift(int* x, int* y) {
    if (x) *x = m_driftX;
    if (y) *y = m_driftY;
}

int CWeather::GetSpeed() { return m_speed; }

void CWeather::SetFlakeSize(int size) { m_flakeSize = size; }

void CWeather::SetDirection(int x, int y) {
    m_directionX = x;
    m_directionY = y;
}

int CWeather::GetFlakeSize() { return m_flakeSize; }

void CWeather::GetDirection(int* x, int* y) {
    if (x) *x = m_directionX;
    if (y) *y = m_directionY;
}

// n = 0 gives 10, the default; n = -100 gives 0 and stops the layer; n = -200 gives -10 and runs
// it backwards.
void CWeather::SetCloudSpeed(int n) { m_cloudSpeed = static_cast<float>(MulDiv(int64_t{n} + 100, 10, 100)); }

void CWeather::SetCloudBrightness(int n) { m_cloudBrightness = n; }

int CWeather::GetCloudBrightness() { return m_cloudBrightness; }

void CWeather::SetColor(uint32_t colour) { m_colour = colour; }

uint32_t CWeather::GetColor() { return m_colour; }

// ---- Scrolling --------------------------------------------------------------------------------------

void CWeather::Scroll(int x, int y) {
    GuardedVoid(weather::kSource, "CWeather::Scroll", weather::kLineScroll, [&] {
        // A flag, not (0, 0), tells whether a position was recorded: the
        // map's top-left corner is a position like any other.
        if (m_scrolled && x == m_scrollX && y == m_scrollY) return;
        if (m_scrolled) {
            // The move is old minus new, so particles shift against the camera: a camera moving 10
            // pixels right moves every live particle 10 pixels left.
            const int64_t moveX = int64_t{m_scrollX} - x, moveY = int64_t{m_scrollY} - y;
            const int64_t span = int64_t{m_width} + kScrollMargin;
            for (sParticle_t& p : m_particles) {
                // Idle particles are skipped: they take a fresh position when they start.
                if (p.life <= 0) continue;
                int64_t px = p.x + moveX;
                // Only x wraps, once, across a span of width plus the margin: with width 800, x =
                // -40 becomes 792; y is shifted but never wrapped.
                if (px < -kScrollMargin) px += span;
                else if (px > span) px -= span;
                p.x = Clamp32(px);
                p.y = Add(p.y, moveY);
            }
        }
        m_scrolled = true;
        m_scrollX = x;
        m_scrollY = y;
    });
}

// ---- The passes ---------------------------------------------------------------------------------------

void CWeather::Update(int tileX, int tileY, int pixelX, int pixelY) {
    GuardedVoid(weather::kSource, "CWeather::Update", weather::kLineUpdate, [&] {
        // With kind 0 or no view nothing moves and no scroll position is recorded.
        if (m_kind == 0 || !HasView()) return;
        // Tiles are 64 by 32 pixels: tile (2, 3) at pixel (5, 6) scrolls to (133, 102).
        Scroll(Clamp32(int64_t{pixelX} + int64_t{tileX} * 64), Clamp32(int64_t{pixelY} + int64_t{tileY} * 32));
        // Update does the per-tick work: rain splashes, kind 4 movement and landing countdowns;
        // the per-frame work is in Draw.
        if (m_kind == 1) {
            RainUpdatePass();
        } else if (m_kind == 4) {
            // Kind4Step also runs from Draw, so a tick and a frame together advance kind 4 two
            // steps.
            Kind4Step();
        } else if (HasLanding()) {
            LandingPass();
        }
    });
}

// Draw does no scrolling; it relies on the positions Update's Scroll has shifted.
void CWeather::Draw(int tileX, int tileY, int screenX, int screenY) {
    GuardedVoid(weather::kSource, "CWeather::Draw", weather::kLineDraw, [&] {
        if (!HasView()) return;
        switch (m_kind) {
            case 1: RainPass(); break;
            case 2:
                DrawClouds(tileX, tileY, screenX, screenY, m_colour == kUseDefaultColour ? kStaticCloudColour : m_colour);
                break;
            case 3:
                ScrollingCloudPass(tileX, tileY, screenX, screenY,
                                   m_colour == kUseDefaultColour ? kScrollingCloudColour : m_colour);
                break;
            case 4: Kind4Step(); break;
            case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: FallingPass(); break;
            case 10: TopEdgePass(); break;
            default: break;
        }
    });
}

CTextureInterface* CWeather::Image(int library, int index) {
    if (!m_textures) return nullptr;
    // The key puts the library in the upper 16 bits: library 49, index 510 gives 3211774.
    return m_textures->GetTextureAsync(library * 65536 + index, kImageKind, nullptr);
}

// ---- Rain ------------------------------------------------------------------------------------------------

void CWeather::ChangeRain() {
    // Density lands at about 15 to 35; the x direction at about -10 to 10 before the push below.
    m_density = m_random.Next() * 20 / CWeatherRandom::kMax + 15;
    const int x = m_random.Next() * 20 / CWeatherRandom::kMax - 10;
    // Never straight down: at least 8 to either side.
    m_directionX = x > 0 ? x + 8 : x - 8;
}

void CWeather::RainPass() {
    if (m_graphic) m_graphic->SetRenderMode(0);
    // The counter starts at 0, so the first change comes on the 3001st call and every 3001 calls
    // after.
    if (++m_rainCounter > kRainChangePeriod) {
        m_rainCounter = 0;
        ChangeRain();
    }
    const bool lit = m_light && m_light->IsEnabled();
    const uint32_t startColour = lit ? m_light->GetAmbient() : kRainStartColour;
    const uint32_t endColour = lit ? m_light->GetAmbient() : kRainEndColour;
    std::vector<POINT> points;
    std::vector<D3DCOLOR> colours;
    for (sParticle_t& p : m_particles) {
        // An idle drop starts with a chance of m_density percent at a random x on the top edge,
        // and is not drawn until the next call.
        if (p.life <= 0) {
            if (m_random.Below(100) >= m_density) continue;
            p.x = m_random.Below(m_width);
            p.y = 0;
            // One r scales both axes, so the streak keeps the set direction; with direction (-23,
            // 120), r = 100 and speed 45 the streak is about (-24, 121) and the velocity about
            // (-11, 54).
            const int r = m_random.Below(100);
            p.streakX = Add(MulDiv(m_directionX, r, 100), -1);
            p.streakY = Add(MulDiv(m_directionY, r, 100), 1);
            p.velocityX = MulDiv(m_speed, p.streakX, 100);
            p.velocityY = MulDiv(m_speed, p.streakY, 100);
            p.life = m_lifetime;
        } else if (p.life > kSplashLife) {
            --p.life;
            p.x = Add(p.x, p.velocityX);
            p.y = Add(p.y, p.velocityY);
            if (p.y >= m_height) p.life = 0;
            points.push_back(POINT{p.x, p.y});
            points.push_back(POINT{Add(p.x, p.streakX), Add(p.y, p.streakY)});
            colours.push_back(startColour);
            colours.push_back(endColour);
        }
    }
    if (m_graphic && !points.empty()) m_graphic->DrawLineList(points, colours);
}

void CWeather::RainUpdatePass() {
    if (m_graphic) m_graphic->SetRenderMode(0);
    for (sParticle_t& p : m_particles) {
        // Only splashing lives 1 to 12 count down here, ending at 0, idle.
        if (p.life < 1 || p.life > kSplashLife) continue;
        --p.life;
        // Requested so it is ready, never drawn.
        Image(kSplashLibrary, 800 + (kSplashLife - p.life) / 4);
    }
}

// ---- Kind 4 -------------------------------------------------------------------------------------------------

void CWeather::Kind4Step() {
    for (sParticle_t& p : m_particles) {
        if (p.life <= 0) {
            if (m_random.Below(100) >= m_density) continue;
            p.x = m_random.Below(m_width);
            p.y = 0;
            p.angle = 0;
            // The percent is at least 20 and scales size and drift alike: flake size 32 and
            // percent 50 give size 16 and velocity (1, 5).
            const int percent = std::max(m_random.Below(100), 20);
            p.size = MulDiv(m_flakeSize, percent, 100);
            p.velocityX = MulDiv(m_driftX, percent, 100);
            p.velocityY = MulDiv(m_driftY, percent, 100);
            p.angleStep = m_random.Below(20) + 2;
            p.life = m_lifetime;
            continue;
        }
        --p.life;
        // The bottom is checked before moving, so the step that crosses it stays for one call
        // before the particle goes idle.
        if (p.y >= m_height) {
            p.life = 0;
            continue;
        }
        p.x = Add(p.x, p.velocityX);
        p.y = Add(p.y, p.velocityY);
        // The step is 2 to 21, so the angle stays within 0..359.
        p.angle = (p.angle + p.angleStep) % 360;
    }
}

// ---- Falling images ---------------------------------------------------------------------------------------

int CWeather::FallingImage(const sParticle_t& p) const {
    // Indexes in kImageLibrary; the variant from StartFalling is 0 to 3, and kinds 10 to 12 ignore
    // it.
    switch (m_kind) {
        case 5: return 510 + p.variant;
        case 6: return 520 + p.variant;
        case 7: return 530 + p.variant;
        case 8: return 540 + p.variant;
        case 9: return 560 + p.variant;
        case 10: return 570;
        case 11: return 580;
        case 12: return 590;
        case 13: return 555 + p.variant;
        default: return -1;
    }
}

int CWeather::LandingImage(const sParticle_t& p) const {
    // Only the HasLanding kinds have a landing image; any other kind answers -1.
    switch (m_kind) {
        case 5: return 515 + p.variant;
        case 6: return 525 + p.variant;
        case 9: return 565 + p.variant;
        case 11: return 585;
        case 12: return 595;
        case 13: return 551 + p.variant;
        default: return -1;
    }
}

int CWeather::FallingSize() {
    // s is 60 to 139, shifted by -40 to 9 and clamped: s = 70 with a shift of -30 gives 40,
    // clamped to 60.
    const int s = m_random.Below(80) + 60;
    return std::clamp(s + m_random.Below(50) - 40, 60, 130);
}

int32_t CWeather::WaitLife() {
    // Density 0 waits the full 100 draws.
    return m_random.Below(m_density) - 100;
}

void CWeather::StartFalling(sParticle_t& p) {
    p.x = m_random.Below(m_width);
    p.y = 0;
    const int s = m_random.Below(80) + 60;
    // The same s sets speed and size, so faster particles are drawn larger; speed 3 with s = 100
    // falls 3 pixels per frame.
    p.velocityY = MulDiv(m_speed, s, 100);
    p.size = std::clamp(s + m_random.Below(50) - 40, 60, 130);
    // Two thirds of the lifetime, plus a random term only when that is at
    // least 1 (a lifetime below 2 has none).
    const int32_t third = MulDiv(m_lifetime, 2, 3);
    // A lifetime of 144 gives a third of 96 and a life of 96 to 191, plus 150 for landing kinds.
    int64_t life = int64_t{third} + m_random.Below(third);
    const bool landing = HasLanding();
    if (landing) life += kLandingLife;
    p.life = Clamp32(life);
    // A random counter puts animations out of phase; the divisor is how many frames each animation
    // frame lasts.
    p.counter = m_random.Below(100);
    p.variant = m_random.Below(4);
    if (landing) {
        p.divisor = m_random.Below(5) + 1;
        if (p.divisor > 3) p.divisor = 2;
    } else {
        p.divisor = m_random.Below(6) + 1;
        if (p.divisor > 4) p.divisor = 3;
    }
}

void CWeather::DrawImage(CTextureInterface* texture, const sParticle_t& p, bool selectFrame) {
    if (!m_graphic || !texture) return;
    const uint32_t frames = texture->GetFrameCount();
    // A texture without frames is not loaded.
    if (frames == 0) return;
    if (selectFrame) {
        texture->SetAnimated(false);
        const uint32_t counter = static_cast<uint32_t>(std::max(p.counter, 0));
        // Counter 37 with divisor 3 on a 4-frame texture selects frame 12 % 4 = 0.
        texture->SelectFrame(counter / static_cast<uint32_t>(std::max(p.divisor, 1)) % frames);
    }
    // Size is in percent: 130 draws at 1.3 times.
    const float scale = static_cast<float>(p.size) / 100.0f;
    const float scales[2] = {scale, scale};
    m_graphic->DrawTextureFX(p.x, p.y, texture, kWhite, nullptr, scales, 0.0f, 0.0f, 0.0f);
}

void CWeather::FallingPass() {
    if (m_graphic) m_graphic->SetRenderMode(8);
    const bool landing = HasLanding();
    // For landing kinds lives 1 to 149 belong to LandingPass; for the others every positive life
    // falls.
    const int32_t fallingFrom = landing ? kLandingLife : 1;
    for (sParticle_t& p : m_particles) {
        if (p.life < 0) {
            ++p.life;
        } else if (p.life == 0) {
            StartFalling(p);
        } else if (p.life >= fallingFrom) {
            --p.life;
            p.y = Add(p.y, p.velocityY);
            p.counter = p.counter == INT32_MAX ? 0 : p.counter + 1;
            // A landing kind's life never drops below 149 here, so it waits only on reaching the
            // bottom; otherwise it stops at 149 where it stands, LandingPass counts it to 0, and
            // it restarts here with no wait.
            if (p.y >= m_height || p.life < 1) p.life = WaitLife();
            DrawImage(Image(kImageLibrary, FallingImage(p)), p, true);
        }
    }
    if (m_graphic) m_graphic->SetRenderMode(7);
}

// Draws at the spot where the fall ended, with no frame selection, so the texture keeps its
// current frame.
void CWeather::LandingPass() {
    for (sParticle_t& p : m_particles) {
        if (p.life < 1 || p.life > kLandingLife) continue;
        --p.life;
        DrawImage(Image(kImageLibrary, LandingImage(p)), p, false);
    }
}

// Kind 10 images never move: each appears on the top edge, animates through 32 frames at a frame
// per 2 counts, then waits.
void CWeather::TopEdgePass() {
    if (m_graphic) m_graphic->SetRenderMode(8);
    for (sParticle_t& p : m_particles) {
        if (p.life < 0) {
            ++p.life;
        } else if (p.life == 0) {
            p.x = m_random.Below(int64_t{m_width} + kTopEdgeMargin) - kTopEdgeMargin;
            p.y = 0;
            p.size = FallingSize();
            // A size of 100 becomes 120 on wide views.
            if (m_width > kWideView) p.size = p.size * 120 / 100;
            p.counter = 0;
            p.divisor = 2;
            p.life = kTopEdgeLife;
        } else {
            --p.life;
            ++p.counter;
            if (p.life < 1) p.life = WaitLife();
            DrawImage(Image(kImageLibrary, FallingImage(p)), p, true);
        }
    }
    if (m_graphic) m_graphic->SetRenderMode(7);
}

// ---- Clouds -----------------------------------------------------------------------------------------------

bool CWeather::CloudImages(CTextureInterface** textures) {
    // Stops at the first missing image, leaving later slots unset.
    for (int i = 0; i < 4; ++i) {
        textures[i] = Image(kImageLibrary, kCloudImages[i]);
        if (!textures[i]) return false;
    }
    return true;
}

void CWeather::DrawClouds(int tileX, int tileY, int screenX, int screenY, uint32_t colour) {
    GuardedVoid(weather::kSource, "CWeather::DrawClouds", weather::kLineDrawClouds, [&] {
        if (!m_graphic || m_graphic->IsFrameSkipped()) return;
        // The setting shifts brightness from 155 within 110..190: -100 gives 110, 20 gives 175.
        const int brightness = static_cast<int>(std::clamp<int64_t>(int64_t{m_cloudBrightness} + 155, 110, 190));
        CTextureInterface* textures[4] = {};
        if (!CloudImages(textures)) return;
        m_graphic->DrawCloudTexture(tileX, tileY, screenX, screenY, textures, colour, brightness, 1);
    });
}

void CWeather::ScrollingCloudPass(int tileX, int tileY, int screenX, int screenY, uint32_t colour) {
    // The position wraps into 0..2047 and keeps its fraction, so slow and
    // negative speeds move the layer smoothly.
    const uint32_t now = GetTickCount();
    // The subtraction is unsigned, so it stays right across the tick counter's wrap; speed 10 over
    // 500 ms moves 500 pixels.
    const double step = static_cast<double>(now - m_cloudTick) * m_cloudSpeed * 0.1;
    m_cloudTick = now;
    m_cloudPosition = std::fmod(m_cloudPosition + step, static_cast<double>(kCloudLayerSize));
    if (m_cloudPosition < 0.0) m_cloudPosition += kCloudLayerSize;
    // Adding the layer size to a tiny negative remainder can round to exactly 2048, which is taken
    // back to 0.
    if (m_cloudPosition >= kCloudLayerSize) m_cloudPosition = 0.0;
    CTextureInterface* textures[4] = {};
    // Time and position advance before this check, so frames without images do not pile up into a
    // later jump.
    if (!m_graphic || !CloudImages(textures)) return;
    m_graphic->DrawCloudTexture(tileX, tileY, screenX, screenY, textures, colour, static_cast<int>(m_cloudPosition), 0);
}
