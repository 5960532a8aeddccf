#include <gtest/gtest.h>

#include "root/Engine.h"
#include "engine/EngineInterface.h"
#include "root/Singletons.h"
#include "graphics/GraphicD3D.h"
#include "testing/FakeHost.h"

namespace {

TEST(GraphicSingletonTest, TheRootHandsOutTheGraphicsObject) {
    FakeHost host;
    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(g_pGraphic, nullptr);
    CGraphicInterface* graphic = root->GetGraphicInterface();
    EXPECT_EQ(graphic, static_cast<CGraphicInterface*>(g_pGraphic));
    // No device until the host hands over a window; sizes answer 0.
    EXPECT_EQ(graphic->GetDevice(), nullptr);
    EXPECT_EQ(graphic->GetWidth(), 0);
    EXPECT_EQ(graphic->GetHeight(), 0);
    EXPECT_EQ(graphic->GetFrameInterval(), 20);

    // Without a device the tear-down has nothing to tell the host.
    host.ClearCalls();
    DestroyEngine();
    EXPECT_EQ(g_pGraphic, nullptr);
    EXPECT_TRUE(host.Calls().empty());
}

}  // namespace
