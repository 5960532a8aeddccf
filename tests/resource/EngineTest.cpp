/*
 * Checks that the engine built from a fake host hands out one concrete CStreamManager, that a
 * second CreateEngine returns that same manager, that launcher integers round-trip through it, and
 * that DestroyEngine clears the global engine while the launcher ini stays on disk.
 */
#include <gtest/gtest.h>

#include "root/Engine.h"
#include "engine/EngineInterface.h"
#include "resource/StreamManager.h"
#include "testing/FakeHost.h"
#include "testing/TempDir.h"

namespace {

TEST(ResourceEngineTest, TheRootHandsOutTheResourceManager) {
    TempDir temp;
    temp.Write("ini/launcher.ini", "");
    FakeHost host;
    host.clientFolder = temp.path();
    // Set so that creating the engine does not apply pending updates in the temporary client
    // folder.
    host.skipPendingDownloads = true;
    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root, nullptr);
    CStreamManagerInterface* manager = root->GetStreamManagerInterface();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(dynamic_cast<CStreamManager*>(manager), nullptr);
    // A second CreateInstance keeps it.
    EXPECT_EQ(CreateEngine(&host)->GetStreamManagerInterface(), manager);
    EXPECT_TRUE(manager->SetLauncherInt("n", 3));
    EXPECT_EQ(manager->GetLauncherInt("n", 0), 3);
    DestroyEngine();
    EXPECT_EQ(GetEngine(), nullptr);
    EXPECT_TRUE(temp.Exists("ini/launcher.ini"));
}

}  // namespace
