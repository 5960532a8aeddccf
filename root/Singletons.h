// The module-wide component singletons. They are the only owners of the
// components; components reach each other through these pointers, never
// through constructor arguments. Each is null until CreateInstance builds it
// and again after ReleaseEngine.
#pragma once

class CEngineInstance;
class CStreamManager;
class CTexManager;
class CGraphicD3D;
class CFontD3D;
class CLight;
class CWeather;
class CAudio;

extern CEngineInstance* g_pEngine;
extern CStreamManager* g_pStreamManager;
extern CTexManager* g_pTexManager;
extern CGraphicD3D* g_pGraphic;
extern CFontD3D* g_pFont;
extern CLight* g_pLight;
extern CWeather* g_pWeather;
extern CAudio* g_pAudio;
