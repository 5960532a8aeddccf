#include "root/Engine.h"

#include <memory>

#include "core/DebugTrace.h"
#include "root/EngineInstance.h"
#include "core/Host.h"
#include "root/Singletons.h"
#include "root/TexManagerDeviceListener.h"
#include "core/TrigTables.h"
#include "audio/Audio.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "resource/StreamManager.h"
#include "text/FontD3D.h"
#include "texture/TexManager.h"
#include "weather/Weather.h"

CEngineInstance* g_pEngine = nullptr;
CStreamManager* g_pStreamManager = nullptr;
CTexManager* g_pTexManager = nullptr;
CGraphicD3D* g_pGraphic = nullptr;
CFontD3D* g_pFont = nullptr;
CLight* g_pLight = nullptr;
CWeather* g_pWeather = nullptr;
CAudio* g_pAudio = nullptr;

namespace {

// Tells the texture manager when the graphics object's device came back.
std::unique_ptr<CTexManagerDeviceListener> s_deviceListener;

// Destroys one component through its virtual destructor and clears its pointer.
template <typename T>
void Destroy(T*& component) {
    T* object = component;
    component = nullptr;
    delete object;
}

}  // namespace

void OnEngineLoad() {
    DebugTrace("EngineLoad");
    FillTrigTables();
}

CEngineInterface* CreateEngine(CEngineHostInterface* host) {
    DebugTrace("CreateInstance_Start");
    SetHost(host);
    if (!g_pEngine) {
        // Creation order: root, stream manager, texture manager, graphics,
        // font, light, weather, audio. Components construct themselves with
        // no arguments and find each other through the singletons.
        g_pEngine = new CEngineInstance;
        g_pStreamManager = new CStreamManager;
        g_pTexManager = new CTexManager;
        s_deviceListener = std::make_unique<CTexManagerDeviceListener>(*g_pTexManager);
        g_pGraphic = new CGraphicD3D;
        g_pGraphic->SetDeviceListener(s_deviceListener.get());
        g_pGraphic->SetLauncherWriter(
            [](const char* key, const char* value) { g_pStreamManager->SetLauncherString(key, value); });
        // The font object reads the font files below the host's client folder.
        g_pFont = new CFontD3D;
        g_pGraphic->SetStampDrawer([](const char* text) {
            if (g_pFont) CEngineInstance::DrawScreenshotStamp(*g_pFont, text);
        });
        g_pLight = new CLight;
        g_pWeather = new CWeather;
        // Audio comes last: it reads the launcher settings and the sound
        // table through the resource manager while it opens its devices.
        g_pAudio = new CAudio;
    }
    DebugTrace("CreateInstance_End");
    return g_pEngine;
}

void DestroyEngine() {
    // Tear-down order: weather, light, font, graphics, texture manager,
    // audio, stream manager, root. The weather hands its textures back to the
    // texture manager, so the texture manager must outlive it. The font
    // object's text textures go before the graphics object.
    Destroy(g_pWeather);
    Destroy(g_pLight);
    Destroy(g_pFont);
    Destroy(g_pGraphic);
    s_deviceListener.reset();
    Destroy(g_pTexManager);
    // Audio goes after the texture manager and before the resource manager.
    Destroy(g_pAudio);
    Destroy(g_pStreamManager);
    Destroy(g_pEngine);
    SetHost(nullptr);
}
