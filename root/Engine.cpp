#include "root/Engine.h"

#include <utility>

#include "core/DebugTrace.h"
#include "core/Host.h"
#include "core/TrigTables.h"
#include "root/EngineInstance.h"

namespace {

// The one root object: null until CreateInstance builds it and again after
// ReleaseEngine.
CEngineInstance* s_engine = nullptr;

}  // namespace

void OnEngineLoad() {
    DebugTrace("EngineLoad");
    FillTrigTables();
}

CEngineInterface* CreateEngine(CEngineHostInterface* host) {
    DebugTrace("CreateInstance_Start");
    SetHost(host);
    if (!s_engine) {
        // The root exists before its components and outlives them.
        s_engine = new CEngineInstance;
        s_engine->CreateComponents();
    }
    DebugTrace("CreateInstance_End");
    return s_engine;
}

void DestroyEngine() {
    // The components go first, then the root, then the host.
    if (s_engine) s_engine->DestroyComponents();
    delete std::exchange(s_engine, nullptr);
    SetHost(nullptr);
}

CEngineInstance* GetEngine() { return s_engine; }
