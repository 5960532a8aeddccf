// Symbolic links. Extraction of outside data creates files and folders below
// a destination and must not be steered elsewhere by a link that already sits
// there; it asks this before it enters or creates anything.
#pragma once

namespace platform {

// True when the path (resolved as every file call resolves it) is itself a
// symbolic link, whatever it points to, dangling links included.
bool IsSymbolicLink(const char* path);

}  // namespace platform
