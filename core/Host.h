// The module-wide pointer to the host's callback object. It is atomic: a
// second CreateInstance may replace it while other threads call out.
#pragma once

#include "engine/EngineHostInterface.h"

// The host of the last CreateInstance, or null.
CEngineHostInterface* GetHost();
void SetHost(CEngineHostInterface* host);
