// The root object: it builds every component in the creation order, hands
// each the references it uses, hands the components out to the host, and
// destroys them in the tear-down order.
#pragma once

#include <memory>

#include "engine/EngineInterface.h"

class CAudio;
class CFontD3D;
class CGraphicD3D;
class CLight;
class CStreamManager;
class CTexManager;
class CTexManagerDeviceListener;
class CWeather;

class CEngineInstance : public CEngineInterface {
public:
    CEngineInstance();
    ~CEngineInstance() override;
    CEngineInstance(const CEngineInstance&) = delete;
    CEngineInstance& operator=(const CEngineInstance&) = delete;

    // Creation order: resource manager, texture manager, graphics, font,
    // light, weather, audio. The root exists before them and after them.
    void CreateComponents();
    // Tear-down order: weather, light, font, graphics, texture manager,
    // audio, resource manager. Each accessor answers null from the moment
    // its component starts going. Harmless when nothing exists.
    void DestroyComponents();

    CAudioInterface* GetAudioInterface() override;
    CLightInterface* GetLightInterface() override;
    CFontInterface* GetFontInterface() override;
    CGraphicInterface* GetGraphicInterface() override;
    CTexManagerInterface* GetTexManagerInterface() override;
    CWeatherInterface* GetWeatherInterface() override;
    CStreamManagerInterface* GetStreamManagerInterface() override;
    unsigned int GetVersion() override;

    // The version stamp over a screenshot, drawn with 'font' at (2, 2) in
    // white 12-pixel text with a black outline.
    static void DrawScreenshotStamp(CFontInterface& font, const char* text);

private:
    // Hands the graphics object what it reaches outside its own folder.
    void WireGraphics();

    std::unique_ptr<CStreamManager> m_streamManager;
    std::unique_ptr<CTexManager> m_texManager;
    std::unique_ptr<CTexManagerDeviceListener> m_deviceListener;
    std::unique_ptr<CGraphicD3D> m_graphic;
    std::unique_ptr<CFontD3D> m_font;
    std::unique_ptr<CLight> m_light;
    std::unique_ptr<CWeather> m_weather;
    std::unique_ptr<CAudio> m_audio;
};
