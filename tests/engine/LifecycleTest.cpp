#include <gtest/gtest.h>

#include "root/Engine.h"
#include "root/EngineInstance.h"
#include "core/Failure.h"
#include "core/Host.h"
#include "root/Singletons.h"
#include "graphics/Light.h"
#include "weather/Weather.h"
#include "testing/FakeHost.h"

namespace {

// The hosts outlive the engine: tear-down may still call out to them.
class LifecycleTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyEngine(); }
    FakeHost first, second, host;
};

TEST_F(LifecycleTest, SecondCreateReplacesTheHostAndKeepsTheRoot) {
    CEngineInterface* root = CreateEngine(&first);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CreateEngine(&second), root);
    EXPECT_EQ(GetHost(), &second);

    ReportFailure("Stream", "CStreamManager::clear", 1554, nullptr, "boom");
    EXPECT_TRUE(first.Calls("ReportException").empty());
    ASSERT_EQ(second.Calls("ReportException").size(), 1u);
}

TEST_F(LifecycleTest, ReleaseClearsEverythingAndCreateBuildsAgain) {
    DestroyEngine();
    EXPECT_EQ(g_pEngine, nullptr);
    EXPECT_EQ(GetHost(), nullptr);

    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root, nullptr);
    // The light comes after the graphics object and is handed out by the root.
    ASSERT_NE(g_pLight, nullptr);
    EXPECT_EQ(root->GetLightInterface(), static_cast<CLightInterface*>(g_pLight));
    // So does the weather, after the light.
    ASSERT_NE(g_pWeather, nullptr);
    EXPECT_EQ(root->GetWeatherInterface(), static_cast<CWeatherInterface*>(g_pWeather));
    DestroyEngine();
    EXPECT_EQ(g_pEngine, nullptr);
    EXPECT_EQ(g_pLight, nullptr);
    EXPECT_EQ(g_pWeather, nullptr);
    EXPECT_EQ(GetHost(), nullptr);
    DestroyEngine();
    EXPECT_EQ(GetHost(), nullptr);

    CEngineInterface* again = CreateEngine(&host);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, g_pEngine);
}

}  // namespace
