#include "root/EngineInstance.h"

#include "audio/Audio.h"
#include "engine/Version.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "resource/StreamManager.h"
#include "root/TexManagerDeviceListener.h"
#include "text/FontD3D.h"
#include "texture/TexManager.h"
#include "weather/Weather.h"

CEngineInstance::CEngineInstance() = default;

CEngineInstance::~CEngineInstance() { DestroyComponents(); }

void CEngineInstance::CreateComponents() {
    m_streamManager = std::make_unique<CStreamManager>();
    m_texManager = std::make_unique<CTexManager>(m_streamManager.get());
    m_deviceListener = std::make_unique<CTexManagerDeviceListener>(*m_texManager);
    m_graphic = std::make_unique<CGraphicD3D>();
    // The font object reads the font files below the host's client folder.
    m_font = std::make_unique<CFontD3D>(m_graphic.get());
    WireGraphics();
    m_light = std::make_unique<CLight>(m_graphic.get(), m_texManager.get());
    m_weather = std::make_unique<CWeather>(m_graphic.get(), m_texManager.get(), m_light.get());
    // Audio comes last: it reads the launcher settings and the sound table
    // through the resource manager while it opens its devices.
    m_audio = std::make_unique<CAudio>(m_streamManager.get());
}

void CEngineInstance::WireGraphics() {
    m_graphic->SetDeviceListener(m_deviceListener.get());
    m_graphic->SetLauncherWriter(
        [this](const char* key, const char* value) { m_streamManager->SetLauncherString(key, value); });
    m_graphic->SetStampDrawer([this](const char* text) {
        if (m_font) DrawScreenshotStamp(*m_font, text);
    });
}

void CEngineInstance::DestroyComponents() {
    // The weather hands its textures back to the texture manager, so the
    // texture manager must outlive it. The font object's text textures go
    // before the graphics object. Audio goes after the texture manager and
    // before the resource manager. reset() forgets each pointer before the
    // component's destructor runs.
    m_weather.reset();
    m_light.reset();
    m_font.reset();
    m_graphic.reset();
    m_deviceListener.reset();
    m_texManager.reset();
    m_audio.reset();
    m_streamManager.reset();
}

CAudioInterface* CEngineInstance::GetAudioInterface() { return m_audio.get(); }

CLightInterface* CEngineInstance::GetLightInterface() { return m_light.get(); }

CFontInterface* CEngineInstance::GetFontInterface() { return m_font.get(); }

CGraphicInterface* CEngineInstance::GetGraphicInterface() { return m_graphic.get(); }

CTexManagerInterface* CEngineInstance::GetTexManagerInterface() { return m_texManager.get(); }

CWeatherInterface* CEngineInstance::GetWeatherInterface() { return m_weather.get(); }

CStreamManagerInterface* CEngineInstance::GetStreamManagerInterface() { return m_streamManager.get(); }

void CEngineInstance::DrawScreenshotStamp(CFontInterface& font, const char* text) {
    font.DrawText(2, 2, text, 0xFFFFFFFF, 0, 12, 0x04, 0, 0xFF000000);
}

unsigned int CEngineInstance::GetVersion() { return ENGINE_VERSION; }
