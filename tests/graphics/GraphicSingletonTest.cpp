#include <gtest/gtest.h>

#include "root/Engine.h"
#include "engine/EngineInterface.h"
#include "graphics/GraphicD3D.h"
#include "testing/FakeHost.h"

namespace {

TEST(GraphicSingletonTest, TheRootHandsOutTheGraphicsObject) {
    FakeHost host;
    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root, nullptr);
    CGraphicInterface* graphic = root->GetGraphicInterface();
    ASSERT_NE(graphic, nullptr);
    EXPECT_NE(dynamic_cast<CGraphicD3D*>(graphic), nullptr);
    // No device until the host hands over a window; sizes answer 0.
    EXPECT_EQ(graphic->GetDevice(), nullptr);
    EXPECT_EQ(graphic->GetWidth(), 0);
    EXPECT_EQ(graphic->GetHeight(), 0);
    EXPECT_EQ(graphic->GetFrameInterval(), 20);

    // Without a device the tear-down has nothing to tell the host.
    host.ClearCalls();
    DestroyEngine();
    EXPECT_EQ(GetEngine(), nullptr);
    EXPECT_TRUE(host.Calls().empty());
}

}  // namespace
