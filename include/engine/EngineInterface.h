// The root object returned by CreateInstance and the two exported entry points.
#pragma once

class CAudioInterface;
class CLightInterface;
class CFontInterface;
class CGraphicInterface;
class CTexManagerInterface;
class CWeatherInterface;
class CStreamManagerInterface;
class CEngineHostInterface;

// Every accessor returns the module-wide component, or null when the
// component does not exist; none of them creates anything.
class CEngineInterface {
public:
    virtual ~CEngineInterface() {}
    // Slots 1 to 7: the components, or null for one that does not exist.
    virtual CAudioInterface* GetAudioInterface() = 0;
    virtual CLightInterface* GetLightInterface() = 0;
    virtual CFontInterface* GetFontInterface() = 0;
    virtual CGraphicInterface* GetGraphicInterface() = 0;
    virtual CTexManagerInterface* GetTexManagerInterface() = 0;
    virtual CWeatherInterface* GetWeatherInterface() = 0;
    virtual CStreamManagerInterface* GetStreamManagerInterface() = 0;
    // Slot 8: the engine's ENGINE_VERSION as it was built (engine/Version.h),
    // 0x00MMmmpp; never fails.
    virtual unsigned int GetVersion() = 0;
};

extern "C" {
// Stores the host (every call replaces it) and, on the first call after load
// or after ReleaseEngine, builds the root object and every component.
CEngineInterface* CreateInstance(CEngineHostInterface* host);
// Destroys every component in the fixed order and forgets the host.
void ReleaseEngine();

typedef CEngineInterface* (*CreateInstanceFn)(CEngineHostInterface* host);
typedef void (*ReleaseEngineFn)();
}
