#include <gtest/gtest.h>

#include "root/Engine.h"
#include "root/EngineInstance.h"
#include "core/Failure.h"
#include "core/Host.h"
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
    EXPECT_EQ(GetEngine(), nullptr);
    EXPECT_EQ(GetHost(), nullptr);

    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root, nullptr);
    // The light comes after the graphics object and is handed out by the root.
    CLightInterface* light = root->GetLightInterface();
    ASSERT_NE(light, nullptr);
    EXPECT_NE(dynamic_cast<CLight*>(light), nullptr);
    // So does the weather, after the light.
    CWeatherInterface* weather = root->GetWeatherInterface();
    ASSERT_NE(weather, nullptr);
    EXPECT_NE(dynamic_cast<CWeather*>(weather), nullptr);
    // Settings that freshly built components do not have.
    light->SetEnabled(0);
    weather->SetWeather(3);
    DestroyEngine();
    EXPECT_EQ(GetEngine(), nullptr);
    EXPECT_EQ(GetHost(), nullptr);
    DestroyEngine();
    EXPECT_EQ(GetHost(), nullptr);

    CEngineInterface* again = CreateEngine(&host);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, static_cast<CEngineInterface*>(GetEngine()));
    // The light and the weather were destroyed with the root and built anew.
    EXPECT_EQ(again->GetLightInterface()->IsEnabled(), 1);
    EXPECT_EQ(again->GetWeatherInterface()->GetWeather(), 0);
}

}  // namespace
