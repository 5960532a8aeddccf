// The three families of device-texture pools: their size classes, their
// per-device records, the texture-memory budget and what the pools' device
// textures take of it.
//
// The class tables (width, height, counts) are constant and readable before
// any device exists; the records of s_OldPool, s_TexPool and s_FontPool carry
// each class's width, height and format from the start. The graphics object
// hands each new device to ConfigurePoolsForDevice and CreatePoolStaging,
// which fill in the per-device fields (state, capacity, format of s_TexPool,
// staging texture, frame source) and the budget; everything else that
// changes the records and the counter is texture code.
#pragma once

#include <cstdint>

#include "texture/FrameCache.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;

// One size class of a family: capacities for devices with at most 48 MiB of
// available texture memory ("small") and with more ("large").
struct sPoolClassSpec_t {
    int32_t width;
    int32_t height;
    int32_t countSmall;
    int32_t countLarge;
    bool dxt3WhenUsable;  // DXT3 on devices that can use it, else A4R4G4B4
};

constexpr int kOldPoolClasses = 11;
constexpr int kTexPoolClasses = 11;
constexpr int kFontPoolClasses = 7;

inline constexpr sPoolClassSpec_t kOldPoolSpec[kOldPoolClasses] = {
    {32, 32, 100, 200, false},   {64, 64, 200, 250, false},   {64, 256, 150, 200, false},
    {128, 16, 64, 96, false},    {128, 64, 64, 96, false},    {128, 128, 200, 250, false},
    {256, 16, 32, 48, false},    {256, 64, 32, 48, false},    {256, 128, 48, 64, false},
    {256, 256, 64, 100, false},  {512, 512, 4, 4, false},
};
inline constexpr sPoolClassSpec_t kTexPoolSpec[kTexPoolClasses] = {
    {32, 32, 150, 300, true},    {32, 64, 150, 300, true},    {32, 128, 150, 300, true},
    {32, 256, 150, 150, true},   {64, 32, 200, 300, true},    {64, 64, 300, 300, true},
    {64, 128, 200, 200, true},   {64, 256, 300, 300, true},   {128, 128, 300, 400, true},
    {256, 256, 96, 96, true},    {512, 512, 8, 8, true},
};
inline constexpr sPoolClassSpec_t kFontPoolSpec[kFontPoolClasses] = {
    {32, 32, 200, 200, false},   {64, 64, 250, 250, false},   {128, 16, 200, 200, false},
    {128, 32, 32, 32, false},    {128, 64, 16, 16, false},    {128, 128, 16, 16, false},
    {256, 64, 16, 16, false},
};

// Device formats the classes use (Direct3D format codes).
constexpr int32_t kPoolFormatA4R4G4B4 = 26;
constexpr int32_t kPoolFormatDXT3 = 0x33545844;  // 'D' 'X' 'T' '3'

// The per-device record of one size class, in the field order the texture
// pools use.
struct sPoolClass_t {
    int32_t canCreate;            // 1: more device textures may be created
    int32_t capacity;             // device textures the class may hold
    int32_t frameCounter;         // 0 at set-up and at the start of every frame
    int32_t exhausted;            // 1 once a creation has failed
    int32_t width;
    int32_t height;
    int32_t pool;                 // memory pool of the device textures: default
    int32_t format;               // kPoolFormatA4R4G4B4 or kPoolFormatDXT3
    IDirect3DTexture9* staging;   // system-memory texture of the same size and format
    const uint32_t* frameSource;  // the graphics frame counter, bound at set-up
    CFrameCache<IDirect3DTexture9> cache;  // the device textures lent to blocks
};

// The three families. Before any device exists every record holds its width,
// height and A4R4G4B4 format, capacity 0 and no staging texture.
extern sPoolClass_t s_OldPool[kOldPoolClasses];
extern sPoolClass_t s_TexPool[kTexPoolClasses];
extern sPoolClass_t s_FontPool[kFontPoolClasses];

struct sPoolFamily_t {
    const char* name;  // "s_OldPool", "s_TexPool", "s_FontPool"
    sPoolClass_t* classes;
    const sPoolClassSpec_t* specs;
    int count;
};
// The three families in the order OldPool, TexPool, FontPool.
const sPoolFamily_t* GetPoolFamilies();
constexpr int kPoolFamilies = 3;

// Available texture memory up to this is a "small" device.
constexpr uint32_t kSmallDeviceMemory = 48u << 20;

// The texture-memory budget of the current device and the bytes the pools'
// device textures take of it: a class stops creating device textures once
// the counter reaches the budget.
struct sTextureMemory_t {
    int32_t budget = 0;
    int32_t inUse = 0;
};
extern sTextureMemory_t s_TextureMemory;

// Fills the per-device fields of every class: state 1, the count of the
// small or large table, per-frame counter 0, width, height, the format (DXT3
// for s_TexPool when 'dxt3Usable'), and binds the class to 'frameSource'.
// Staging textures are left as they are.
void ConfigurePools(uint32_t availableTextureMemory, bool dxt3Usable, const uint32_t* frameSource);
// A new device: ConfigurePools, then the budget for its adapter.
void ConfigurePoolsForDevice(const char* adapterDescription, uint32_t availableTextureMemory, bool dxt3Usable,
                             const uint32_t* frameSource);
// Makes the system-memory staging texture of every class on 'device' (an old
// one is released first), family by family. Null when all were made, else
// the name of the family whose texture failed; the classes after it are left
// as they were.
const char* CreatePoolStaging(IDirect3DDevice9* device);
// Releases every class's staging texture (the device is going away).
void ReleasePoolStaging();
// Resets the per-frame counter of every class (start of a frame).
void ResetPoolFrameCounters();
// Empties every class after the device went away or before it is reset: its
// frame cache releases its device textures; state 1, not exhausted, and
// nothing counts against the budget any more.
void ResetPoolClasses();

// The texture budget: 26 MiB on small devices, 38 MiB on large ones, then the
// adapter quirks: an Intel 810/815/830 keeps 13 MiB of the available memory
// free, a VIA adapter with more than 12 MiB keeps 6 MiB free. A quirk never
// gives a budget below 0 when the adapter reports less than it keeps free.
int32_t ComputeTextureBudget(const char* adapterDescription, uint32_t availableTextureMemory);
