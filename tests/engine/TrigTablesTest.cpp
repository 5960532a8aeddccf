/*
 * Checks that FillTrigTables builds sine and cosine per whole degree with pi rounded to 3.14159,
 * so cos 90 comes out about 1.3e-6, not zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/TrigTables.h"

TEST(TrigTablesTest, UseTheRoundedPi) {
    FillTrigTables();
    EXPECT_EQ(g_sinTable[90], 1.0f);
    EXPECT_NE(g_cosTable[90], 0.0f);
    EXPECT_NEAR(g_cosTable[90], 1.3e-6f, 0.1e-6f);
    EXPECT_EQ(g_cosTable[0], 1.0f);
    EXPECT_EQ(g_sinTable[0], 0.0f);
    EXPECT_NEAR(g_sinTable[30], 0.5f, 1e-6f);
    EXPECT_NEAR(g_cosTable[180], -1.0f, 1e-6f);
    for (int i = 0; i < 360; ++i) {
        float x = static_cast<float>(i) * 3.14159f / 180.0f;
        EXPECT_EQ(g_sinTable[i], static_cast<float>(std::sin(static_cast<double>(x)))) << i;
    }
}
