// Shared types of the engine's host boundary.
#pragma once

#include <cstdint>

#include "engine/PlatformTypes.h"

// Unsigned 64-bit name key of a path inside a package or on the server.
typedef uint64_t FileKey;

// Screen-space vertex: z is 0.5 and reciprocal w 1.0 everywhere.
struct sScreenVertex_t {
    float x;
    float y;
    float z;
    float rhw;
    D3DCOLOR color;
    float u;
    float v;
};
static_assert(sizeof(sScreenVertex_t) == 28, "screen vertex is 28 bytes");

// Texture id: image library * 65536 + image index.
typedef int32_t TextureId;
