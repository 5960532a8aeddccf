#include "SoakWork.h"

#include <cstdio>
#include <filesystem>

#include "DemoNight.h"
#include "DemoScene.h"
#include "DemoText.h"
#include "DemoWeather.h"
#include "SoakHost.h"
#include "SoakImages.h"
#include "engine/AudioInterface.h"
#include "engine/EngineInterface.h"
#include "engine/FontInterface.h"
#include "engine/GraphicInterface.h"
#include "engine/StreamManagerInterface.h"
#include "engine/TexManagerInterface.h"
#include "platform/codepage/CodePage.h"

namespace {

namespace fs = std::filesystem;

// The texture cache's limit: the scene's images and a third of the packed
// images fit.
constexpr int kCacheMegabytes = 16;
constexpr int kLoaderKind = 5;
// Strings per frame; each is drawn in four frames running, then never again.
constexpr int kStringsPerFrame = 24;
constexpr int kNewStringsPerFrame = kStringsPerFrame / 4;
// The sound table of the demo's client folder (DemoAudio.cpp).
constexpr int kPlayer = 2, kEnvironment = 9, kMusic = 11;

constexpr eDemoNight kNights[] = {eDemoNight::Off, eDemoNight::Night, eDemoNight::Dark, eDemoNight::Fog};

}  // namespace

SoakWork::SoakWork(CEngineInterface* engine, SoakHost* host, std::string clientFolder, std::string outFolder,
                   int width, int height)
    : m_engine(engine),
      m_host(host),
      m_clientFolder(std::move(clientFolder)),
      m_outFolder(std::move(outFolder)),
      m_width(width),
      m_height(height) {}

bool SoakWork::Start() {
    CStreamManagerInterface* resources = m_engine->GetStreamManagerInterface();
    CTexManagerInterface* textures = m_engine->GetTexManagerInterface();
    CAudioInterface* audio = m_engine->GetAudioInterface();
    if (!resources || !textures || !audio || !m_engine->GetFontInterface()) return false;
    textures->SetMemoryLimit(kCacheMegabytes);
    resources->SetDownloadEnabled(true);
    ReloadCatalogues();
    m_reloads = 0;
    audio->EnableSound(1);
    audio->EnableMusic(1);
    audio->EnableMidi(1);
    return PrepareDemoNight(m_engine) && StartWeatherReel(m_engine, m_width, m_height);
}

void SoakWork::Tick(double elapsed) {
    PlaySounds(elapsed);
    if (elapsed >= m_nextScreenshot) {
        m_nextScreenshot += 5;
        m_engine->GetGraphicInterface()->SaveScreenshot((m_outFolder + "/soak-screenshot.jpg").c_str(), nullptr);
        ++m_screenshots;
    }
    if (elapsed >= m_nextRange) {
        // A batch request for twenty of the server's images, as a client
        // asks for what a map will show.
        m_nextRange += 2;
        const int first = soak::kDownloadFirst + m_rangeStart;
        m_rangeStart = (m_rangeStart + 20) % soak::kDownloadCount;
        m_engine->GetTexManagerInterface()->RequestTextureRange(soak::kItemsLibrary, first, first + 20, kLoaderKind);
    }
    if (elapsed >= m_nextReload) {
        m_nextReload += 30;
        ReloadCatalogues();
    }
}

void SoakWork::PlaySounds(double elapsed) {
    CAudioInterface* audio = m_engine->GetAudioInterface();
    audio->TimerHandler();
    if (elapsed >= m_nextChime) {
        // The chime from a place that moves across the listener.
        m_nextChime = elapsed + 0.4;
        const int x = static_cast<int>(elapsed * 3) % 21 - 10;
        audio->PlayEx(kPlayer, 0, 2, 0, x, 0, 0, 0, 0, false);
        ++m_sounds;
    }
    if (elapsed >= m_nextSurf) {
        m_nextSurf = elapsed + 6;
        if (m_surfPlaying) audio->Stop(kEnvironment, 0, 0);
        else audio->PlayEx(kEnvironment, 0, 1, 0, 2, 0, 1, 0, 0, true);
        m_surfPlaying = !m_surfPlaying;
        ++m_sounds;
    }
    if (elapsed >= m_nextMusic) {
        m_nextMusic = elapsed + 10;
        audio->StopMusic(kMusic, m_track);
        m_track = 1 - m_track;
        audio->PlayMusic(kMusic, m_track, true);
        ++m_sounds;
    }
    if (elapsed >= m_nextMidi) {
        m_nextMidi = elapsed + 15;
        if (m_midiPlaying) audio->StopMidi(1);
        else audio->PlayMidi(1, true, 0, 0, 0, 0);
        m_midiPlaying = !m_midiPlaying;
        ++m_sounds;
    }
}

void SoakWork::ReloadCatalogues() {
    // The packages are released and the downloads' package removed, so the
    // server's images are missing again; then every catalogue is read anew.
    CStreamManagerInterface* resources = m_engine->GetStreamManagerInterface();
    resources->clear();
    std::error_code ec;
    const fs::path package = fs::path(m_clientFolder) / soak::kDownloadPackage;
    fs::remove(package, ec);
    fs::remove_all(fs::path(package).replace_extension(), ec);
    resources->LoadHashFiles();
    // Images that failed while the packages were away are asked for again.
    m_engine->GetTexManagerInterface()->PurgeMarks();
    const ServerIndex* index = resources->GetServerIndex();
    const auto listed = index->find(resources->GetNameKey(soak::ImageName(soak::kDownloadFirst).c_str()));
    m_host->SetDownloadNumber(listed == index->end() ? 0 : listed->second);
    ++m_reloads;
}

void SoakWork::Draw(uint32_t frame, double elapsed) {
    DrawDemoScene(m_engine, frame, m_width, m_height);
    DrawDemoNight(m_engine, kNights[static_cast<int>(elapsed / 15) % 4], frame);
    DrawWeatherReel(m_engine, frame % kWeatherReelFrames, m_width, m_height);
    DrawDemoText(m_engine->GetFontInterface(), elapsed);
    DrawImages(frame);
    DrawStrings(frame);
}

void SoakWork::DrawImages(uint32_t frame) {
    // Six packed images in a ring of 600, each six shown for eight frames,
    // and one of the server's: the loader thread reads them, the cache
    // evicts the oldest, and the server's images are requested, answered
    // and stored.
    CTexManagerInterface* textures = m_engine->GetTexManagerInterface();
    CGraphicInterface* graphic = m_engine->GetGraphicInterface();
    for (int k = 0; k < 7; ++k) {
        const int index = k < 6 ? soak::kPackedFirst + static_cast<int>(((frame / 8) * 6 + k) % soak::kPackedCount)
                                : soak::kDownloadFirst + static_cast<int>((frame / 8) % soak::kDownloadCount);
        if (CTextureInterface* texture = textures->GetTexture(soak::kItemsLibrary, index, kLoaderKind)) {
            graphic->DrawTextureNL(m_width - 110 - (k % 2) * 100, 20 + (k / 2) * 100, texture, 0xFFFFFFFF);
            ++m_imagesDrawn;
        }
    }
}

void SoakWork::DrawStrings(uint32_t frame) {
    static const std::string prefix = platform::Utf8ToGbk("船只 ");
    CFontInterface* font = m_engine->GetFontInterface();
    static const int kinds[][2] = {{0, 12}, {0, 14}, {0, 16}, {1, 16}, {1, 20}, {6, 14}};
    for (int k = 0; k < kStringsPerFrame; ++k) {
        const uint64_t number = uint64_t(frame) * kNewStringsPerFrame + k;
        char text[64];
        std::snprintf(text, sizeof text, "%s%llu harbour", prefix.c_str(), static_cast<unsigned long long>(number));
        const auto& kind = kinds[number % std::size(kinds)];
        font->DrawText(20 + (k % 4) * 200, 420 + (k / 4) * 50, text, 0xFFFFFFFF, kind[0], kind[1], 0, 0, 0xFF000000);
    }
    m_strings = uint64_t(frame + 1) * kNewStringsPerFrame + kStringsPerFrame - kNewStringsPerFrame;
}

void SoakWork::Finish() {
    CAudioInterface* audio = m_engine->GetAudioInterface();
    audio->StopAllMusic();
    audio->StopAll();
    std::printf("soak: %lld distinct strings, %lld images drawn, %d sounds started or stopped, %d screenshots, "
                "%d catalogue reloads, %lld downloads stored, %lld refused\n",
                static_cast<long long>(m_strings), static_cast<long long>(m_imagesDrawn), m_sounds, m_screenshots,
                m_reloads, static_cast<long long>(m_host->Stored()), static_cast<long long>(m_host->Refused()));
}
