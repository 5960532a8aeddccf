// Life cycle of the engine: what the two exported entry points and the
// library's load and unload do.
#pragma once

class CEngineInstance;
class CEngineInterface;
class CEngineHostInterface;

// Library load: the "EngineLoad" debug text and the trigonometric tables.
void OnEngineLoad();
// CreateInstance: stores the host and, when there is no root, builds the root
// and every component in the creation order.
CEngineInterface* CreateEngine(CEngineHostInterface* host);
// ReleaseEngine and library unload: destroys every component in the fixed
// order, then the root, and forgets the host. Harmless when nothing exists.
void DestroyEngine();
// For tests: the root object CreateInstance handed out, or null. Nothing
// below root/ reaches it; the components are handed what they use.
CEngineInstance* GetEngine();
