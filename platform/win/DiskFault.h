// Test hook for the file calls that keep user data: ini files, files written
// through CFolder (downloads kept loose, extracted files) and package files.
// While a hook is set, each read, write and sync of those calls asks it
// first and fails with EIO when it says no, so tests can show what a failing
// disk leaves behind. Without a hook a call costs one atomic load.
#pragma once

#include <functional>

namespace platform {

enum class DiskCall { Read, Write, Sync };

// Sets (or, with an empty function, clears) the hook.
void SetDiskFaultHook(std::function<bool(DiskCall)> hook);
// Whether the call may go ahead: always without a hook; errno is EIO when not.
bool DiskCallAllowed(DiskCall call);

}  // namespace platform
