/*
 * Checks the three size-class families. Names, class counts and sizes are readable before any
 * device is set up. ConfigurePools fills capacity, format and frame source from a memory amount
 * and a flag, and the two reset calls clear per-frame and exhaustion state. ComputeTextureBudget
 * turns an adapter description and a memory amount into a byte budget.
 */
#include <gtest/gtest.h>

#include "texture/PoolConfig.h"

namespace {

constexpr uint32_t MiB = 1u << 20;

TEST(PoolConfigTest, ClassTablesAreReadableWithoutADevice) {
    // A compile-time check, so kOldPoolSpec must be usable in constant expressions.
    static_assert(kOldPoolSpec[0].width == 32 && kOldPoolSpec[10].height == 512);
    const sPoolFamily_t* families = GetPoolFamilies();
    EXPECT_STREQ(families[0].name, "s_OldPool");
    EXPECT_STREQ(families[1].name, "s_TexPool");
    EXPECT_STREQ(families[2].name, "s_FontPool");
    EXPECT_EQ(families[0].count, 11);
    EXPECT_EQ(families[1].count, 11);
    EXPECT_EQ(families[2].count, 7);
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) {
            EXPECT_EQ(families[f].classes[i].width, families[f].specs[i].width);
            EXPECT_EQ(families[f].classes[i].height, families[f].specs[i].height);
            // Before configuration, pool is 0 in every class of every family.
            EXPECT_EQ(families[f].classes[i].pool, 0);
        }
    }
    EXPECT_EQ(s_TexPool[3].width, 32);
    EXPECT_EQ(s_TexPool[3].height, 256);
    EXPECT_EQ(s_FontPool[6].width, 256);
    EXPECT_EQ(s_FontPool[6].height, 64);
    EXPECT_EQ(s_OldPool[3].width, 128);
    EXPECT_EQ(s_OldPool[3].height, 16);
}

TEST(PoolConfigTest, ConfigureFillsThePerDeviceFields) {
    uint32_t frames = 7;
    // 32 MiB with the flag set: old and font classes take A4R4G4B4 and texture classes take DXT3.
    ConfigurePools(32 * MiB, true, &frames);
    EXPECT_EQ(s_OldPool[0].capacity, 100);
    EXPECT_EQ(s_OldPool[10].capacity, 4);
    EXPECT_EQ(s_TexPool[0].capacity, 150);
    EXPECT_EQ(s_TexPool[8].capacity, 300);
    EXPECT_EQ(s_FontPool[1].capacity, 250);
    EXPECT_EQ(s_TexPool[0].format, kPoolFormatDXT3);
    EXPECT_EQ(s_OldPool[0].format, kPoolFormatA4R4G4B4);
    EXPECT_EQ(s_FontPool[0].format, kPoolFormatA4R4G4B4);
    EXPECT_EQ(s_FontPool[4].frameSource, &frames);
    EXPECT_EQ(s_TexPool[2].canCreate, 1);
    EXPECT_EQ(s_TexPool[2].exhausted, 0);

    // ResetPoolFrameCounters clears the counter, and ResetPoolClasses brings canCreate and
    // exhausted back.
    s_TexPool[2].frameCounter = 5;
    s_TexPool[2].exhausted = 1;
    s_TexPool[2].canCreate = 0;
    ResetPoolFrameCounters();
    EXPECT_EQ(s_TexPool[2].frameCounter, 0);
    ResetPoolClasses();
    EXPECT_EQ(s_TexPool[2].canCreate, 1);
    EXPECT_EQ(s_TexPool[2].exhausted, 0);

    // This call changes both the amount and the flag. Capacities grow, and texture classes switch
    // to A4R4G4B4.
    ConfigurePools(48 * MiB + 1, false, &frames);
    EXPECT_EQ(s_OldPool[0].capacity, 200);
    EXPECT_EQ(s_OldPool[9].capacity, 100);
    EXPECT_EQ(s_TexPool[0].capacity, 300);
    EXPECT_EQ(s_TexPool[8].capacity, 400);
    EXPECT_EQ(s_TexPool[9].capacity, 96);
    EXPECT_EQ(s_FontPool[0].capacity, 200);
    EXPECT_EQ(s_TexPool[0].format, kPoolFormatA4R4G4B4);
}

struct BudgetCase {
    const char* description;
    uint32_t available;
    int32_t expected;
};

TEST(PoolConfigTest, BudgetTableWithAdapterQuirks) {
    // Some descriptions, matched in any letter case, lose a 13 MiB reserve: 32 -> 19 and 64 -> 51.
    // A reserve larger than the memory gives 0, not a wrapped value. An empty or null description
    // gives 26 MiB at 16 MiB and 38 MiB at 64 MiB. 0xFFFFFFFF is clamped to the largest int32_t.
    const BudgetCase cases[] = {
        {"NVIDIA GeForce2 MX", 32 * MiB, 26 * MiB},
        {"NVIDIA GeForce2 MX", 48 * MiB, 26 * MiB},
        {"NVIDIA GeForce2 MX", 48 * MiB + 1, 38 * MiB},
        {"Intel(R) 82815 Graphics Controller", 32 * MiB, 19 * MiB},
        {"INTEL 815", 32 * MiB, 19 * MiB},
        {"intel 810 chipset", 64 * MiB, 51 * MiB},
        {"Intel 830M", 13 * MiB, 0},     // nothing left after the reserve
        {"Intel 830M", 10 * MiB, 0},     // less than the reserve: no wrap
        {"Intel 915G", 64 * MiB, 38 * MiB},
        {"VIA/S3G UniChrome", 32 * MiB, 26 * MiB},
        {"VIA/S3G UniChrome", 12 * MiB, 26 * MiB},
        {"VIA/S3G UniChrome", 13 * MiB, 7 * MiB},
        {"Intel VIA 915", 32 * MiB, 26 * MiB},   // an Intel name never takes the VIA rule
        {"", 64 * MiB, 38 * MiB},
        {nullptr, 16 * MiB, 26 * MiB},
        {"VIA", 0xFFFFFFFFu, 0x7FFFFFFF},
    };
    for (const BudgetCase& c : cases) {
        EXPECT_EQ(ComputeTextureBudget(c.description, c.available), c.expected)
            << (c.description ? c.description : "(null)") << " with " << c.available;
    }
}

}  // namespace
