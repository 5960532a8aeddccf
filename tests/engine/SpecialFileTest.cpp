// FIFOs where a client folder's files belong: bitmap font files, face
// pictures, TrueType faces, configuration files, key catalogues, packages and
// library images. Each open must refuse them at once; an open that waited
// for a writer would hang the host's call for ever.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineInterface.h"
#include "engine/StreamManagerInterface.h"
#include "engine/TexManagerInterface.h"
#include "root/Engine.h"
#include "support/Fifo.h"
#include "testing/ClientFolder.h"

namespace {

TEST(SpecialFileTest, EveryOpenOfClientFilesRefusesAFifo) {
    ClientFolder client;
    std::vector<std::string> fifos;
    for (const char* relative : {"font/gbk12.fnt", "font/asc.fnt", "font/face.fnt", "font/simsun.ttc",
                                 "font/MSYH.TTF", "ini/launcher.ini", "Data/Texture1.qar.hash", "Data/Texture2.qar",
                                 "Data/Texture2/items/000/00001.tex"}) {
        client.WriteFile(relative, "");  // makes the folders
        fifos.push_back(client.Path(relative));
        ASSERT_EQ(unlink(fifos.back().c_str()), 0);
        ASSERT_TRUE(MakeFifo(fifos.back())) << relative;
    }
    client.MakeCatalogue("Data/Texture2.qar.hash", {"items\\000\\00001.tex"});
    client.host.skipPendingDownloads = true;

    CEngineInterface* root = nullptr;
    EXPECT_TRUE(ReturnsPromptly([&] { root = CreateEngine(&client.host); }, fifos)) << "CreateInstance";
    ASSERT_NE(root, nullptr);
    CStreamManagerInterface* resources = root->GetStreamManagerInterface();
    int width = 0;
    EXPECT_TRUE(ReturnsPromptly([&] { width = resources->GetLauncherInt("width", 7); }, fifos)) << "ini";
    EXPECT_EQ(width, 7);
    resources->SetDownloadEnabled(true);
    EXPECT_TRUE(ReturnsPromptly([&] { resources->LoadHashFiles(); }, fifos)) << "LoadHashFiles";
    bool loaded = true;
    EXPECT_TRUE(ReturnsPromptly(
        [&] { loaded = root->GetTexManagerInterface()->GetTextureNow(16, 1, 5, nullptr) != nullptr; }, fifos))
        << "GetTextureNow";
    EXPECT_FALSE(loaded);
    DestroyEngine();
    // The FIFOs are still there, never replaced by files.
    struct stat st;
    for (const std::string& fifo : fifos) {
        ASSERT_EQ(stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo;
    }
}

}  // namespace
