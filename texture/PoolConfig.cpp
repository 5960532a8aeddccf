/*
 * Holds the per-device records of the three pool families and the texture-memory counter, and sets
 * them up for each device. Before any device exists each record is built from its constant spec
 * with capacity 0. ConfigurePoolsForDevice fills in capacity, format and frame source and sets the
 * budget, and CreatePoolStaging gives each class its system-memory texture. The release and reset
 * functions walk the same family table, family by family in the order GetPoolFamilies gives, which
 * decides the name CreatePoolStaging reports.
 */
#include "texture/PoolConfig.h"

#include "platform/d3d9/D3D9.h"

#include <cctype>
#include <string>

namespace {

// Records as they are before any device exists: the class's size and the
// 16-bit format, nothing to create yet.
constexpr sPoolClass_t Unconfigured(const sPoolClassSpec_t& spec) {
    // Field order follows sPoolClass_t: canCreate 1, capacity 0, frame counter 0, not exhausted,
    // the spec's size, pool 0, A4R4G4B4, no staging texture and no frame source.
    return {1, 0, 0, 0, spec.width, spec.height, 0, kPoolFormatA4R4G4B4, nullptr, nullptr, {}};
}

void ReleaseStaging(sPoolClass_t& record) {
    // Nulling the pointer lets CreatePoolStaging and ReleasePoolStaging both call this on the same
    // record without releasing one texture twice.
    if (record.staging) {
        record.staging->Release();
        record.staging = nullptr;
    }
}

}  // namespace

sTextureMemory_t s_TextureMemory;

sPoolClass_t s_OldPool[kOldPoolClasses] = {
    Unconfigured(kOldPoolSpec[0]), Unconfigured(kOldPoolSpec[1]), Unconfigured(kOldPoolSpec[2]),
    Unconfigured(kOldPoolSpec[3]), Unconfigured(kOldPoolSpec[4]), Unconfigured(kOldPoolSpec[5]),
    Unconfigured(kOldPoolSpec[6]), Unconfigured(kOldPoolSpec[7]), Unconfigured(kOldPoolSpec[8]),
    Unconfigured(kOldPoolSpec[9]), Unconfigured(kOldPoolSpec[10]),
};
sPoolClass_t s_TexPool[kTexPoolClasses] = {
    Unconfigured(kTexPoolSpec[0]), Unconfigured(kTexPoolSpec[1]), Unconfigured(kTexPoolSpec[2]),
    Unconfigured(kTexPoolSpec[3]), Unconfigured(kTexPoolSpec[4]), Unconfigured(kTexPoolSpec[5]),
    Unconfigured(kTexPoolSpec[6]), Unconfigured(kTexPoolSpec[7]), Unconfigured(kTexPoolSpec[8]),
    Unconfigured(kTexPoolSpec[9]), Unconfigured(kTexPoolSpec[10]),
};
sPoolClass_t s_FontPool[kFontPoolClasses] = {
    Unconfigured(kFontPoolSpec[0]), Unconfigured(kFontPoolSpec[1]), Unconfigured(kFontPoolSpec[2]),
    Unconfigured(kFontPoolSpec[3]), Unconfigured(kFontPoolSpec[4]), Unconfigured(kFontPoolSpec[5]),
    Unconfigured(kFontPoolSpec[6]),
};

const sPoolFamily_t* GetPoolFamilies() {
    static const sPoolFamily_t families[kPoolFamilies] = {
        {"s_OldPool", s_OldPool, kOldPoolSpec, kOldPoolClasses},
        {"s_TexPool", s_TexPool, kTexPoolSpec, kTexPoolClasses},
        {"s_FontPool", s_FontPool, kFontPoolSpec, kFontPoolClasses},
    };
    return families;
}

void ConfigurePools(uint32_t availableTextureMemory, bool dxt3Usable, const uint32_t* frameSource) {
    // Exactly 48 MiB still counts as small: the first s_TexPool class then gets 150 textures,
    // while 48 MiB plus one byte gives it 300.
    const bool small = availableTextureMemory <= kSmallDeviceMemory;
    const sPoolFamily_t* families = GetPoolFamilies();
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) {
            const sPoolClassSpec_t& spec = families[f].specs[i];
            sPoolClass_t& record = families[f].classes[i];
            record.canCreate = 1;
            record.capacity = small ? spec.countSmall : spec.countLarge;
            record.frameCounter = 0;
            record.exhausted = 0;
            record.width = spec.width;
            record.height = spec.height;
            record.pool = 0;
            // Only specs with dxt3WhenUsable set, all of them in kTexPoolSpec, can get DXT3, and
            // only when the device can use it.
            record.format = spec.dxt3WhenUsable && dxt3Usable ? kPoolFormatDXT3 : kPoolFormatA4R4G4B4;
            record.frameSource = frameSource;
            record.cache.frameSource = frameSource;
        }
    }
}

void ConfigurePoolsForDevice(const char* adapterDescription, uint32_t availableTextureMemory, bool dxt3Usable,
                             const uint32_t* frameSource) {
    ConfigurePools(availableTextureMemory, dxt3Usable, frameSource);
    s_TextureMemory.budget = ComputeTextureBudget(adapterDescription, availableTextureMemory);
}

const char* CreatePoolStaging(IDirect3DDevice9* device) {
    const sPoolFamily_t* families = GetPoolFamilies();
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) {
            sPoolClass_t& record = families[f].classes[i];
            // An old staging texture is released first, so calling this again for a new device
            // does not keep the previous one alive.
            ReleaseStaging(record);
            if (FAILED(device->CreateTexture(static_cast<uint32_t>(record.width), static_cast<uint32_t>(record.height),
                                             1, 0, static_cast<D3DFORMAT>(record.format), D3DPOOL_SYSTEMMEM,
                                             &record.staging, nullptr)) ||
                !record.staging) {
                // On failure this class has no staging texture and the walk stops: earlier classes
                // keep their new textures and later ones keep whatever they had.
                record.staging = nullptr;
                return families[f].name;
            }
        }
    }
    return nullptr;
}

void ReleasePoolStaging() {
    const sPoolFamily_t* families = GetPoolFamilies();
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) ReleaseStaging(families[f].classes[i]);
    }
}

void ResetPoolFrameCounters() {
    const sPoolFamily_t* families = GetPoolFamilies();
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) families[f].classes[i].frameCounter = 0;
    }
}

void ResetPoolClasses() {
    const sPoolFamily_t* families = GetPoolFamilies();
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) {
            // Clearing the cache gives back the device textures lent to blocks; capacity,
            // including any growth GetDeviceTexture made, is left as it is.
            families[f].classes[i].cache.Clear();
            families[f].classes[i].canCreate = 1;
            families[f].classes[i].exhausted = 0;
        }
    }
    // With the textures gone nothing counts against the budget, so classes stopped only by the
    // budget can create again.
    s_TextureMemory.inUse = 0;
}

int32_t ComputeTextureBudget(const char* adapterDescription, uint32_t availableTextureMemory) {
    constexpr uint32_t kSmallBudget = 0x1A00000;   // 26 MiB
    constexpr uint32_t kLargeBudget = 0x2600000;   // 38 MiB
    constexpr uint32_t kIntelReserve = 0xD00000;   // 13 MiB
    constexpr uint32_t kViaReserve = 0x600000;     // 6 MiB
    constexpr uint32_t kViaMinimum = 0xC00000;     // 12 MiB

    // What is left of the available memory after a reserve, never below 0
    // and never beyond what a signed budget holds.
    auto leftAfter = [&](uint32_t reserve) -> int32_t {
        // Example: 64 MiB available and a 13 MiB reserve leave 51 MiB; 10 MiB with the same
        // reserve gives 0.
        if (availableTextureMemory <= reserve) return 0;
        const uint32_t left = availableTextureMemory - reserve;
        return left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(left);
    };

    int32_t budget = static_cast<int32_t>(availableTextureMemory <= kSmallDeviceMemory ? kSmallBudget
                                                                                        : kLargeBudget);
    // A null description becomes empty, so no quirk applies and the small or large default is
    // returned.
    std::string description = adapterDescription ? adapterDescription : "";
    // Lowercasing makes the word tests case-insensitive; the cast to unsigned char keeps tolower
    // defined for bytes above 127.
    for (char& c : description) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* word) { return description.find(word) != std::string::npos; };
    // The model numbers are plain substrings; a description with the first word but none of them
    // keeps the default and is never tested for the second word.
    if (has("intel")) {
        if (has("810") || has("815") || has("830")) budget = leftAfter(kIntelReserve);
    } else if (has("via") && availableTextureMemory > kViaMinimum) {
        budget = leftAfter(kViaReserve);
    }
    return budget;
}
