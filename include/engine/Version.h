// The version of the host boundary and of libEngine.so: major.minor.patch.
// This is its one place: the build reads these three lines for the project
// version, the libraries' file names and SONAME, engine.pc, the CMake package
// and the Debian packages.
//
// Slots are only ever appended at the end of an interface's table. An appended
// slot raises the minor number; a slot changed, moved or removed raises the
// major number, and with it the SONAME (libEngine.so.MAJOR), so that a host
// built against the old tables never loads the new library by mistake.
//
// A host built with this header may call CEngineInterface::GetVersion() on any
// engine of the same major number (the slot exists since 1.0.0) and should
// call a slot added in minor n only when the engine's minor is at least n.
#pragma once

#define ENGINE_VERSION_MAJOR 1
#define ENGINE_VERSION_MINOR 0
#define ENGINE_VERSION_PATCH 0

// The three numbers in one value, 0x00MMmmpp (minor and patch stay below 256).
#define ENGINE_VERSION ((ENGINE_VERSION_MAJOR << 16) | (ENGINE_VERSION_MINOR << 8) | ENGINE_VERSION_PATCH)
#define ENGINE_VERSION_GET_MAJOR(version) (((version) >> 16) & 0xFF)
#define ENGINE_VERSION_GET_MINOR(version) (((version) >> 8) & 0xFF)
#define ENGINE_VERSION_GET_PATCH(version) ((version) & 0xFF)

// "MAJOR.MINOR.PATCH".
#define ENGINE_VERSION_STRINGIZE_(x) #x
#define ENGINE_VERSION_STRINGIZE(x) ENGINE_VERSION_STRINGIZE_(x)
#define ENGINE_VERSION_TEXT                                                                          \
    ENGINE_VERSION_STRINGIZE(ENGINE_VERSION_MAJOR) "." ENGINE_VERSION_STRINGIZE(ENGINE_VERSION_MINOR) \
        "." ENGINE_VERSION_STRINGIZE(ENGINE_VERSION_PATCH)
