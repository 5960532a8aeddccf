/*
 * Exercises the texture manager end to end: synchronous and queued loads from a temporary folder,
 * the order the loader takes requests in, cache states and marks, eviction under a memory limit,
 * deliveries from other threads, and textures the caller owns. The fixture swaps in an opener that
 * records each open and then blocks at a gate, so a test can hold the loader thread in the middle
 * of a load and inspect the queue. WriteImage stores each picture under the path the manager
 * itself derives from the id. A test that closes the gate must open it again before WaitUntilIdle,
 * or the loader stays blocked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "root/Engine.h"
#include "engine/EngineInterface.h"
#include "stream/FileStream.h"
#include "testing/FakeHost.h"
#include "testing/TempDir.h"
#include "testing/TextureSupport.h"
#include "texture/LibraryTable.h"
#include "texture/TexManager.h"

namespace {

// Timeout handed to every WaitUntilIdle call.
constexpr int kWait = 10000;

// Image files in a temporary folder, opened the way the resource manager
// would: by the library path with '\' separators. Loads can be held at a gate
// and every open is recorded in order.
class TexManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs on whichever thread loads: the test thread for GetTextureNow and the loader thread
        // for queued requests, as loaderThread records. The open is recorded and signalled before
        // the gate wait, so WaitForOpens also sees a load that is being held. A missing file
        // returns nullptr, which the manager treats as a failed load.
        manager.SetOpener([this](const char* name, bool loaderThread, int, int kind) -> DataStreamInterface* {
            std::unique_lock<std::mutex> lock(mutex);
            opened.push_back({name, kind, loaderThread});
            openedSignal.notify_all();
            // The wait releases the mutex while blocked, so the test can take it to open the gate.
            gateSignal.wait(lock, [this] { return !gateClosed; });
            std::string path = name;
            // Library paths use '\'; turning them into '/' lets fopen find the file WriteImage
            // wrote under temp.
            std::replace(path.begin(), path.end(), '\\', '/');
            FILE* file = std::fopen((temp / path).c_str(), "rb");
            return file ? new CFileStream(file, true) : nullptr;
        });
    }

    // Writes library/index as a 32-bit picture of width x height.
    void WriteImage(int library, int index, int width, int height) {
        sTexEncodeOptions_t options;
        // The |0xFF keeps the low byte full in every pixel, whatever x and y give.
        const std::vector<uint8_t> bytes =
            EncodeTex({MakePicture(width, height, [](int x, int y) { return uint32_t(x * 31 + y) | 0xFF; })},
                      options, nullptr);
        // Built through MakeId and TexturePath, the same route the manager takes, so a load of
        // library/index finds this file.
        std::string path = CTexManager::TexturePath(CTexManager::MakeId(library, index));
        std::replace(path.begin(), path.end(), '\\', '/');
        temp.Write(path, std::string(bytes.begin(), bytes.end()));
    }

    // Only later opens block; an open already past the wait carries on.
    void CloseGate() {
        std::lock_guard<std::mutex> lock(mutex);
        gateClosed = true;
    }
    // The flag is cleared under the lock and the notify comes after the lock is released, so woken
    // waiters can take the mutex at once.
    void OpenGate() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateClosed = false;
        }
        gateSignal.notify_all();
    }
    // Waits until the loader has opened 'count' files (it may be held at the gate).
    bool WaitForOpens(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false after 10 seconds, so a stuck loader fails the test instead of hanging it;
        // the predicate also covers opens recorded before the wait began.
        return openedSignal.wait_for(lock, std::chrono::seconds(10), [&] { return opened.size() >= count; });
    }

    struct Open {
        std::string name;
        int kind;
        bool loaderThread;
    };
    TempDir temp;
    std::mutex mutex;
    std::condition_variable gateSignal, openedSignal;
    bool gateClosed = false;
    std::vector<Open> opened;
    // Declared last, so it is destroyed first, before the mutex and condition variables its opener
    // uses.
    CTexManager manager{nullptr};
};

TEST_F(TexManagerTest, LibraryTableAndPaths) {
    EXPECT_EQ(LibraryTable().size(), 404u);
    EXPECT_EQ(LibraryTable().at(1190), "monsterffeexo1");
    EXPECT_EQ(LibraryTable().at(1191), "monstereffexo2");
    EXPECT_EQ(LibraryTable().at(3051), "Tiles");
    EXPECT_EQ(LibraryTable().at(3090), "Tiles40");
    EXPECT_EQ(LibraryTable().at(257), "OBJECTS60");
    char buffer[kTexturePathBufferSize];
    ASSERT_TRUE(manager.GetTexturePath(3001, 7, buffer));
    // The middle folder is index / 100 in three digits and the file is the index in five: 7 gives
    // 000\00007, and 1234 on the next check gives 012\01234.
    EXPECT_STREQ(buffer, "SmTiles\\000\\00007.tex");
    ASSERT_TRUE(manager.GetTexturePath(16, 1234, buffer));
    EXPECT_STREQ(buffer, "items\\012\\01234.tex");
    // Library 4 has no table entry, and a null buffer is refused as well.
    EXPECT_FALSE(manager.GetTexturePath(4, 1, buffer));
    EXPECT_FALSE(manager.GetTexturePath(16, 1, nullptr));
    // Every name fits the documented buffer.
    for (const auto& [library, name] : LibraryTable())
        EXPECT_LT(CTexManager::TexturePath(CTexManager::MakeId(library, 65535)).size(), size_t(kTexturePathBufferSize));
}

TEST_F(TexManagerTest, IdsOfLibrariesBeyondSixteenBitsAreUnknown) {
    WriteImage(16, 1, 8, 8);
    // The index keeps only its low 16 bits: 0x10001 gives the same id as index 1. A library
    // outside 16 bits or a negative one gives -1.
    EXPECT_EQ(CTexManager::MakeId(16, 0x10001), 16 * 65536 + 1);
    EXPECT_EQ(CTexManager::MakeId(65536 + 16, 1), -1);
    EXPECT_EQ(CTexManager::MakeId(-1, 1), -1);
    // library 65552 * 65536 wraps onto library 16 in 32 bits; it must not load it.
    EXPECT_EQ(manager.GetTexture(65536 + 16, 1, 5), nullptr);
    EXPECT_EQ(manager.GetLastStatus(), 0);
    EXPECT_EQ(manager.GetQueueLength(), 0);
    EXPECT_EQ(manager.GetTextureNow(65536 + 16, 1, 5, nullptr), nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(TexManagerTest, SynchronousLoadsAndFailures) {
    WriteImage(16, 1, 64, 32);
    CTextureInterface* texture = manager.GetTextureNow(16, 1, 5, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetId(), 16 * 65536 + 1);
    // Status 3 follows a successful load; the memory counts 4 bytes per pixel, 64 x 32 x 4 = 8192.
    EXPECT_EQ(manager.GetLastStatus(), 3);
    EXPECT_EQ(manager.GetMemoryUsed(), 64 * 32 * 4);
    EXPECT_EQ(manager.GetOwnMemoryPeak(), 64 * 32 * 4);
    // The second call returns the cached pointer without opening the file again.
    EXPECT_EQ(manager.GetTextureNow(16, 1, 5, nullptr), texture);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened[0].loaderThread);

    EXPECT_EQ(manager.GetTextureNow(4, 1, 5, nullptr), nullptr);  // unknown library
    EXPECT_EQ(manager.CacheState(4 * 65536 + 1), CTexManager::kFailed);
    EXPECT_EQ(manager.GetTextureNow(16, 2, 12, nullptr), nullptr);  // missing file, kind 12
    EXPECT_EQ(manager.CacheState(16 * 65536 + 2), CTexManager::kFailedNoServer);
    EXPECT_EQ(manager.GetLastStatus(), 0);
    manager.PurgeMarks();
    // After PurgeMarks the failed entry reads 2, the value given for an id with no entry (compare
    // the range test), while the loaded texture keeps state 1.
    EXPECT_EQ(manager.CacheState(16 * 65536 + 2), 2);
    EXPECT_EQ(manager.CacheState(16 * 65536 + 1), 1);
    manager.ClearCache();
    EXPECT_EQ(manager.GetMemoryUsed(), 0);
}

TEST_F(TexManagerTest, AsynchronousRequestsAndMarks) {
    WriteImage(16, 1, 8, 8);
    CloseGate();
    const int32_t id = 16 * 65536 + 1;
    EXPECT_EQ(manager.GetTextureAsync(id, 5, nullptr), nullptr);
    // Status 1 means the request is queued; the loader then takes it and is held at the gate.
    EXPECT_EQ(manager.GetLastStatus(), 1);
    ASSERT_TRUE(WaitForOpens(1));
    // Queued again: no second request.
    EXPECT_EQ(manager.GetTextureAsync(id, 5, nullptr), nullptr);
    EXPECT_EQ(manager.GetLastStatus(), 1);
    // The loader has already taken the request, so the queue is empty and the repeated request
    // adds nothing.
    EXPECT_EQ(manager.GetQueueLength(), 0);

    // Kind 12 marks -2 at once; kind-12 calls then answer 0; another kind queues again.
    const int32_t other = 16 * 65536 + 2;
    manager.GetTextureAsync(other, 12, nullptr);
    EXPECT_EQ(manager.CacheState(other), CTexManager::kFailedNoServer);
    // Kind 12 marks the entry as failed at once and still queues a load.
    EXPECT_EQ(manager.GetQueueLength(), 1);
    EXPECT_EQ(manager.GetTextureAsync(other, 12, nullptr), nullptr);
    EXPECT_EQ(manager.GetLastStatus(), 0);
    EXPECT_EQ(manager.GetQueueLength(), 1);
    manager.GetTextureAsync(other, 5, nullptr);
    EXPECT_EQ(manager.GetQueueLength(), 2);
    // Kind 13 (and negative kinds) mark the entry but are never loaded.
    manager.GetTextureAsync(16 * 65536 + 3, 13, nullptr);
    manager.GetTextureAsync(16 * 65536 + 4, -1, nullptr);
    EXPECT_EQ(manager.GetQueueLength(), 2);

    OpenGate();
    ASSERT_TRUE(manager.WaitUntilIdle(kWait));
    CTextureInterface* texture = manager.GetTextureAsync(id, 5, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(manager.GetLastStatus(), 3);
    EXPECT_TRUE(opened[0].loaderThread);
    EXPECT_EQ(manager.GetTextureAsync(other, 5, nullptr), nullptr);
    EXPECT_EQ(manager.GetLastStatus(), 0);  // the missing file failed
    EXPECT_EQ(manager.GetTextureAsync(16 * 65536 + 3, 13, nullptr), nullptr);
    // Kind 13 was marked but never loaded, so it still reports status 1.
    EXPECT_EQ(manager.GetLastStatus(), 1);
}

TEST_F(TexManagerTest, TheLoaderServesLowerKindsFirst) {
    for (int i = 1; i <= 4; ++i) WriteImage(16, i, 4, 4);
    CloseGate();
    manager.GetTexture(16, 1, 7);
    // The first request goes to the loader at once; the other three wait in the queue while it is
    // held.
    ASSERT_TRUE(WaitForOpens(1));  // the loader holds id 1 at the gate
    manager.GetTexture(16, 2, 9);
    manager.GetTexture(16, 3, 0);
    manager.GetTexture(16, 4, 3);
    OpenGate();
    ASSERT_TRUE(manager.WaitUntilIdle(kWait));
    ASSERT_EQ(opened.size(), 4u);
    // opened[0] is the kind-7 request; the rest follow in ascending kind, 0, 3, 9, not in request
    // order.
    EXPECT_EQ(opened[1].kind, 0);
    EXPECT_EQ(opened[2].kind, 3);
    EXPECT_EQ(opened[3].kind, 9);
}

TEST_F(TexManagerTest, ALoadNowWhileQueuedKeepsOneTexture) {
    WriteImage(16, 1, 16, 16);
    CloseGate();
    manager.GetTexture(16, 1, 5);
    ASSERT_TRUE(WaitForOpens(1));
    {
        // The synchronous load passes the gate; the loader's copy waits.
        std::lock_guard<std::mutex> lock(mutex);
        // Only the flag is cleared and nobody is notified, so the synchronous load's own opener
        // call passes the gate.
        gateClosed = false;
    }
    CTextureInterface* now = manager.GetTextureNow(16, 1, 5, nullptr);
    ASSERT_NE(now, nullptr);
    // Now the loader's held open goes ahead too, loading a second copy of the same image.
    gateSignal.notify_all();
    ASSERT_TRUE(manager.WaitUntilIdle(kWait));
    // The loader's result is released when collected; the cached one stays.
    EXPECT_EQ(manager.GetTexture(16, 1, 5), now);
    // Only one 16 x 16 x 4 = 1024 byte texture is counted, so the loader's copy does not stay.
    EXPECT_EQ(manager.GetMemoryUsed(), 16 * 16 * 4);
}

TEST_F(TexManagerTest, EvictionKeepsTheCacheUnderTheLimit) {
    // Each image holds 256 x 256 x 4 = 256 KiB.
    for (int i = 1; i <= 6; ++i) WriteImage(16, i, 256, 256);
    for (int i = 1; i <= 5; ++i) ASSERT_NE(manager.GetTextureNow(16, i, 5, nullptr), nullptr);
    manager.GetTextureNow(16, 1, 5, nullptr);  // 1 is now the most recent
    // Five images of 262144 bytes are 1310720 bytes, above the 1 MiB limit set next.
    EXPECT_EQ(manager.GetMemoryUsed(), 5 * 262144);
    manager.SetMemoryLimit(1);
    // The limit is given in MiB: 1 becomes 1048576, and 4096 below becomes 4294967296.
    EXPECT_EQ(manager.GetMemoryLimit(), 1048576);
    manager.GetTexture(16, 6, 5);  // a new request evicts
    EXPECT_LE(manager.GetMemoryUsed(), 1048576);
    // Image 2 is the least recently used because image 1 was touched again after the five loads.
    EXPECT_EQ(manager.CacheState(16 * 65536 + 2), 2);  // least recent went first
    EXPECT_EQ(manager.CacheState(16 * 65536 + 1), 1);
    manager.SetMemoryLimit(4096);
    EXPECT_EQ(manager.GetMemoryLimit(), 4294967296LL);
    // GetTexture(16, 6) queued a load; waiting lets it finish before the fixture is torn down.
    ASSERT_TRUE(manager.WaitUntilIdle(kWait));
}

TEST_F(TexManagerTest, ATextureTheHostRenamedIsEvictedUnderItsCacheId) {
    for (int i = 1; i <= 6; ++i) WriteImage(16, i, 256, 256);
    CTextureInterface* first = manager.GetTextureNow(16, 1, 5, nullptr);
    ASSERT_NE(first, nullptr);
    // Eviction still has to find the entry for image 1, which is keyed by the id it was loaded
    // under.
    first->SetId(16 * 65536 + 100);  // the texture's own id no longer names its cache entry
    for (int i = 2; i <= 5; ++i) ASSERT_NE(manager.GetTextureNow(16, i, 5, nullptr), nullptr);
    manager.SetMemoryLimit(1);
    manager.GetTexture(16, 6, 5);  // evicts the least recent: image 1
    // Its entry went with it: no entry is left holding the freed texture.
    EXPECT_EQ(manager.CacheState(16 * 65536 + 1), 2);
    CTextureInterface* again = manager.GetTextureNow(16, 1, 5, nullptr);
    ASSERT_NE(again, nullptr);
    // A fresh load of image 1 follows, at its full width.
    EXPECT_EQ(again->GetWidth(), 256);
    ASSERT_TRUE(manager.WaitUntilIdle(kWait));
}

TEST_F(TexManagerTest, DeliveriesFromAnotherThread) {
    sTexEncodeOptions_t options;
    const std::vector<uint8_t> bytes = EncodeTex({MakePicture(8, 8, [](int, int) { return 0xFFu; })}, options, nullptr);
    const int32_t id = 49 * 65536 + 3;
    std::thread network([&] { manager.MarkWaiting(id); });
    network.join();
    int state = 0;
    EXPECT_EQ(manager.GetTextureAsync(id, 5, &state), nullptr);
    // MarkWaiting from another thread makes the entry report 2, through both the out parameter and
    // GetLastStatus.
    EXPECT_EQ(state, 2);
    EXPECT_EQ(manager.GetLastStatus(), 2);
    // The delivery is decoded on its own thread and cached under id, so the next request returns
    // it.
    std::thread delivery([&] { manager.DecodeTexture(id, bytes.data(), unsigned(bytes.size())); });
    delivery.join();
    CTextureInterface* texture = manager.GetTextureAsync(id, 5, &state);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetId(), id);
    EXPECT_EQ(texture->GetWidth(), 8);
    manager.ForgetTexture(id);  // a texture stays
    // ForgetTexture leaves an entry that holds a texture in place.
    EXPECT_EQ(manager.CacheState(id), 1);
    manager.DecodeTexture(id, nullptr, 10);
    // Two bytes that do not decode leave the id without an entry.
    manager.DecodeTexture(id + 1, "xx", 2);  // not a texture: nothing delivered
    EXPECT_EQ(manager.CacheState(id + 1), 2);
}

TEST_F(TexManagerTest, OlderLayoutBlocksWithoutPixelsTakeNoMemory) {
    // 1,024 blocks of 256 x 256 from 6 bytes each (6 KiB), as a library image
    // and as an image the host delivers.
    const std::vector<uint8_t> bytes = OldRunFile(4, 16, 16, {});
    std::string path = CTexManager::TexturePath(CTexManager::MakeId(16, 1));
    std::replace(path.begin(), path.end(), '\\', '/');
    temp.Write(path, std::string(bytes.begin(), bytes.end()));
    CTextureInterface* loaded = manager.GetTextureNow(16, 1, 5, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFrameCount(), 4u);
    const int32_t delivered = CTexManager::MakeId(49, 3);
    manager.DecodeTexture(delivered, bytes.data(), unsigned(bytes.size()));
    ASSERT_NE(manager.GetTextureAsync(delivered, 5, nullptr), nullptr);
    // Neither the library load nor the delivery counts toward memory used or the peak.
    EXPECT_EQ(manager.GetMemoryUsed(), 0);
    EXPECT_EQ(manager.GetOwnMemoryPeak(), 0);
}

TEST_F(TexManagerTest, RangesAreClampedToSixteenBitIndexes) {
    CloseGate();
    // The upper end is clamped to 65535, so indexes 65530 to 65535 give six requests.
    manager.PreloadRange(16, 65530, 70000, 5);
    // Counted once the loader holds its first image at the gate: before, that
    // image may be neither queued nor opened.
    ASSERT_TRUE(WaitForOpens(1));
    // The loader holds one of them, so the queue plus the opens count all six.
    EXPECT_EQ(manager.GetQueueLength() + int(opened.size()), 6);
    manager.PreloadRange(16, -5, 2, 5);
    // The negative start is clamped to index 0, which is queued; 16 * 65536 - 1 belongs to library
    // 15 and is left alone.
    EXPECT_EQ(manager.CacheState(16 * 65536), CTexManager::kQueued);
    EXPECT_EQ(manager.CacheState(16 * 65536 - 1), 2);
    OpenGate();
    ASSERT_TRUE(manager.WaitUntilIdle(kWait));
}

TEST_F(TexManagerTest, OwnedTexturesAndValidation) {
    WriteImage(16, 9, 8, 8);
    CTextureInterface* owned = manager.LoadTextureFile("items\\000\\00009.tex", 5);
    ASSERT_NE(owned, nullptr);
    // A texture loaded by file name gets id 0 and is counted as own memory, 8 x 8 x 4 = 256 bytes,
    // not in the cache.
    EXPECT_EQ(owned->GetId(), 0);
    EXPECT_EQ(manager.GetOwnMemory(), 256);
    // ReleaseTexture frees it, sets the caller's pointer to null and takes its bytes off own
    // memory.
    manager.ReleaseTexture(&owned);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(manager.GetOwnMemory(), 0);
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    CTextureInterface* picture = manager.CreatePictureTexture(4, 4, pixels.data(), 0);
    ASSERT_NE(picture, nullptr);
    manager.ReleaseTexture(&picture);
    // A zero width is refused with no texture made.
    EXPECT_EQ(manager.CreatePictureTexture(0, 4, pixels.data(), 0), nullptr);
    const uint8_t old[] = {3, 2, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0xFF, 0xFF};
    EXPECT_TRUE(manager.ValidateOldTexture(old, sizeof old));
    // The same bytes one short fail validation.
    EXPECT_FALSE(manager.ValidateOldTexture(old, sizeof old - 1));
    EXPECT_EQ(manager.Reserved1(5), 0);
}

TEST(TexManagerSingletonTest, TheRootHandsOutTheTextureManager) {
    FakeHost host;
    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root->GetTexManagerInterface(), nullptr);
    // The engine root hands out the manager as a CTexManager; after DestroyEngine no engine
    // remains.
    EXPECT_NE(dynamic_cast<CTexManager*>(root->GetTexManagerInterface()), nullptr);
    DestroyEngine();
    EXPECT_EQ(GetEngine(), nullptr);
}

}  // namespace
