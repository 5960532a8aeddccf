// The root object: it holds no state; its accessors hand out the module-wide
// components.
#pragma once

#include "engine/EngineInterface.h"

class CEngineInstance : public CEngineInterface {
public:
    ~CEngineInstance() override;
    CAudioInterface* GetAudioInterface() override;
    CLightInterface* GetLightInterface() override;
    CFontInterface* GetFontInterface() override;
    CGraphicInterface* GetGraphicInterface() override;
    CTexManagerInterface* GetTexManagerInterface() override;
    CWeatherInterface* GetWeatherInterface() override;
    CStreamManagerInterface* GetStreamManagerInterface() override;
    unsigned int GetVersion() override;
};
