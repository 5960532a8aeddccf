#include "root/EngineInstance.h"

#include "root/Singletons.h"
#include "engine/Version.h"
#include "audio/Audio.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "resource/StreamManager.h"
#include "text/FontD3D.h"
#include "texture/TexManager.h"
#include "weather/Weather.h"

// Components that are not part of this build yet answer null, as any
// component that does not exist does.

CEngineInstance::~CEngineInstance() = default;

CAudioInterface* CEngineInstance::GetAudioInterface() { return g_pAudio; }

CLightInterface* CEngineInstance::GetLightInterface() { return g_pLight; }

CFontInterface* CEngineInstance::GetFontInterface() { return g_pFont; }

CGraphicInterface* CEngineInstance::GetGraphicInterface() { return g_pGraphic; }

CTexManagerInterface* CEngineInstance::GetTexManagerInterface() { return g_pTexManager; }

CWeatherInterface* CEngineInstance::GetWeatherInterface() { return g_pWeather; }

CStreamManagerInterface* CEngineInstance::GetStreamManagerInterface() { return g_pStreamManager; }

unsigned int CEngineInstance::GetVersion() { return ENGINE_VERSION; }
