// The library's two exports and its load and unload hooks.
#include "root/Engine.h"
#include "engine/EngineInterface.h"

#define ENGINE_EXPORT __attribute__((visibility("default")))

extern "C" ENGINE_EXPORT CEngineInterface* CreateInstance(CEngineHostInterface* host) { return CreateEngine(host); }

extern "C" ENGINE_EXPORT void ReleaseEngine() { DestroyEngine(); }

namespace {

// Library load and unload stand in for process attach and detach.
__attribute__((constructor)) void EngineAttach() { OnEngineLoad(); }

__attribute__((destructor)) void EngineDetach() { DestroyEngine(); }

}  // namespace
