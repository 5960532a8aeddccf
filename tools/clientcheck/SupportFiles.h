// The client folder's files besides packages and images, read through the
// engine's own code: the seven bitmap font files (text), the sound table and
// the sounds it names (audio, found through the resource manager's data
// folders), the configuration files and the keys the engine reads from them
// (resource manager, platform ini reader), and names on disk the engine
// cannot reach.
#pragma once

#include <string>

#include "tools/clientcheck/Findings.h"

// 'root' is the client folder as an engine path (GBK).
void CheckSupportFiles(const std::string& root, CFindings& findings);
