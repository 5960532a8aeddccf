// The text cache: checksum, key, ageing and removal; the glyph gamma tables;
// the block pools.
#include <gtest/gtest.h>

#include <array>

#include "text/BlockPool.h"
#include "text/GlyphGamma.h"
#include "text/TextCache.h"
#include "texture/TextureD3D.h"

namespace {

TEST(TextChecksumTest, CheckValueAndEmptyText) {
    // An empty string sums to 0, and changing a single character changes the sum.
    EXPECT_EQ(TextChecksum("abc"), 0xA9DBC7BAu);
    EXPECT_EQ(TextChecksum(""), 0u);
    EXPECT_NE(TextChecksum("abd"), TextChecksum("abc"));
}

// Each lambda changes one of the seven key fields, and each change alone must break SameKey.
// lastUsed and width are not part of the key.
TEST(TextCacheTest, EachOfTheSevenKeyFieldsSeparatesEntries) {
    sTextTex_t base;
    base.kind = 0;
    base.checksum = TextChecksum("abc");
    base.size = 12;
    const std::vector<void (*)(sTextTex_t&)> changes = {
        [](sTextTex_t& e) { e.kind = 1; },          [](sTextTex_t& e) { e.checksum ^= 1; },
        [](sTextTex_t& e) { e.colour = 0xFF00FF00; }, [](sTextTex_t& e) { e.background = 1; },
        [](sTextTex_t& e) { e.outline = 1; },       [](sTextTex_t& e) { e.size = 14; },
        [](sTextTex_t& e) { e.flags = 0x08; },
    };
    for (auto change : changes) {
        sTextTex_t other = base;
        change(other);
        EXPECT_FALSE(base.SameKey(other));
    }
    sTextTex_t same = base;
    same.lastUsed = 99;
    same.width = 5;
    EXPECT_TRUE(base.SameKey(same));
}

// Both entries share checksum 7, so only the text tells them apart. Find must not return one for
// the other, and both can sit in the cache at once.
TEST(TextCacheTest, TheStringSeparatesEntriesWithOneChecksum) {
    sTextTex_t a, b;
    a.checksum = b.checksum = 7;
    a.text = "one";
    b.text = "two";
    EXPECT_FALSE(a.SameKey(b));
    CTextCache cache;
    cache.Insert(a);
    EXPECT_EQ(cache.Find(b, 1), nullptr);
    cache.Insert(b);
    sTextTex_t* hit = cache.Find(a, 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->text, "one");
    hit = cache.Find(b, 3);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->text, "two");
    EXPECT_EQ(cache.Count(), 2u);
}

// Insert puts the new entry at the head. A hit moves the entry to the head and stamps lastUsed
// with the frame passed to Find, leaving the older entry at the tail.
TEST(TextCacheTest, HitsMoveToTheHeadAndRefreshTheirAge) {
    CTextCache cache;
    sTextTex_t a, b;
    a.checksum = 1;
    b.checksum = 2;
    a.lastUsed = 10;
    b.lastUsed = 11;
    cache.Insert(a);
    cache.Insert(b);
    EXPECT_EQ(cache.Head()->checksum, 2u);
    sTextTex_t* hit = cache.Find(a, 50);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(cache.Head(), hit);
    EXPECT_EQ(hit->lastUsed, 50u);
    EXPECT_EQ(cache.Tail()->checksum, 2u);
    sTextTex_t c;
    c.checksum = 3;
    EXPECT_EQ(cache.Find(c, 51), nullptr);
}

TEST(TextCacheTest, TheTailAgesOutAfterFourHundredFramesOnePerInsertion) {
    struct Case {
        uint32_t tailUsed;
        uint32_t newUsed;
        size_t countAfter;
    };
    // 400 frames unused: removed; 399: kept; a last used of 0: kept.
    for (const Case& c : {Case{100, 500, 2}, Case{100, 499, 3}, Case{0, 1000, 3}}) {
        CTextCache cache;
        sTextTex_t old, middle, fresh;
        old.checksum = 1;
        old.lastUsed = c.tailUsed;
        middle.checksum = 2;
        middle.lastUsed = c.tailUsed;
        fresh.checksum = 3;
        fresh.lastUsed = c.newUsed;
        cache.Insert(old);
        cache.Insert(middle);
        cache.Insert(fresh);
        EXPECT_EQ(cache.Count(), c.countAfter) << c.tailUsed << " " << c.newUsed;
        if (c.countAfter == 2) {
            EXPECT_EQ(cache.Tail()->checksum, 2u);
        }
    }
}

TEST(TextCacheTest, RemovingEntriesWithAndWithoutTexturesFreesThem) {
    CTextCache cache;
    sTextTex_t withTexture;
    withTexture.checksum = 1;
    withTexture.texture = new CTextureD3D;
    const uint32_t pixels[4] = {1, 2, 3, 4};
    // CreateFromPixels reports success as 1, so the entry owns a real texture before it enters the
    // cache.
    ASSERT_EQ(withTexture.texture->CreateFromPixels(2, 2, pixels), 1);
    sTextTex_t without;
    without.checksum = 2;
    cache.Insert(withTexture);
    cache.Insert(without);
    // The entry without a texture is removed without touching a null texture;
    // leak detection checks the other.
    cache.Remove(cache.Head());
    EXPECT_EQ(cache.Count(), 1u);
    // Clear must leave both ends null, not only a count of zero.
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Head(), nullptr);
    EXPECT_EQ(cache.Tail(), nullptr);
}

TEST(GlyphGammaTest, ConstructionValuesMapTheEndsToThemselves) {
    sGlyphGamma_t gamma;
    // Build returns the top transfer value. The lookup keeps 0 and 255 fixed and never decreases
    // between them.
    const int b255 = gamma.Build(1.5f, 1.5f, 1.4f, 0);
    EXPECT_EQ(b255, gamma.transfer[255]);
    EXPECT_GT(b255, 16000);
    EXPECT_EQ(gamma.Lookup(0), 0);
    EXPECT_EQ(gamma.Lookup(255), 255);
    int last = 0;
    for (int c = 0; c < 256; ++c) {
        const int v = gamma.Lookup(c);
        EXPECT_GE(v, last) << c;
        last = v;
    }
    // The memo answers a repeated coverage with the same value.
    EXPECT_EQ(gamma.Lookup(128), gamma.Lookup(128));
}

TEST(GlyphGammaTest, OutOfRangeCoverageAndParametersStayInsideTheTables) {
    sGlyphGamma_t gamma;
    gamma.Build(1.5f, 1.5f, 1.4f, 0);
    // Coverage outside 0–255 clamps to the end values instead of indexing past the table.
    EXPECT_EQ(gamma.Lookup(300), 255);
    EXPECT_EQ(gamma.Lookup(-5), 0);
    // A negative exponent makes 0^e infinite and a zero gamma divides by
    // zero: the tables still hold values within the scale.
    for (auto params : {std::array<float, 3>{1.5f, 1.5f, -1.0f}, std::array<float, 3>{0.0f, 1.5f, 1.4f},
                        std::array<float, 3>{1.5f, -3.0f, 1.4f}}) {
        gamma.Build(params[0], params[1], params[2], 0);
        // The transfer table holds 257 entries, indices 0 to 256, and each must stay within
        // 0..kGammaScale for every bad parameter set.
        for (int i = 0; i <= 256; ++i) {
            EXPECT_GE(gamma.transfer[i], 0);
            EXPECT_LE(gamma.transfer[i], kGammaScale);
        }
        for (int c = 0; c < 256; ++c) {
            const int v = gamma.Lookup(c);
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
        }
    }
}

TEST(BlockPoolTest, PreallocatedThenHeapBlocksAndTheirReturn) {
    // The pool has 64-byte blocks with two preallocated. Preallocated blocks are handed out from
    // the top down, and a third request falls back to the heap.
    CBlockPool pool(64, 2);
    uint8_t* a = pool.Allocate();
    uint8_t* b = pool.Allocate();
    EXPECT_EQ(b + 64, a);  // the last block was on top
    uint8_t* heap = pool.Allocate();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(pool.HandedOut(), 3u);
    pool.Free(heap);
    EXPECT_EQ(pool.FreeHeap(), 1u);
    // A freed heap block is kept on the heap free list and handed out again before new memory is
    // allocated.
    EXPECT_EQ(pool.Allocate(), heap);
    pool.Free(a + 1);  // inside the area, not a block start: ignored
    EXPECT_EQ(pool.HandedOut(), 3u);
    pool.Free(nullptr);
    pool.Free(a);
    pool.Free(b);
    pool.Free(heap);
    EXPECT_EQ(pool.HandedOut(), 0u);
    pool.Free(a);  // nothing handed out: ignored
    EXPECT_EQ(pool.FreePreallocated(), 2u);
}

TEST(BlockPoolTest, FontPoolsByStripHeight) {
    CTextBlockPools pools;
    // Strip heights map to pools: up to 16 takes 8192-byte blocks, 17 moves to 16384, up to 64
    // takes 32768, and up to 256 takes 262144. Heights of 0 or above 256 have no pool.
    EXPECT_EQ(pools.ForHeight(16)->BlockSize(), 8192u);
    EXPECT_EQ(pools.ForHeight(17)->BlockSize(), 16384u);
    EXPECT_EQ(pools.ForHeight(64)->BlockSize(), 32768u);
    EXPECT_EQ(pools.ForHeight(256)->BlockSize(), 262144u);
    EXPECT_EQ(pools.ForHeight(257), nullptr);
    EXPECT_EQ(pools.ForHeight(0), nullptr);
    // The first pool starts with 96 free preallocated blocks and the fourth with 4.
    EXPECT_EQ(pools.Pool(0).FreePreallocated(), 96u);
    EXPECT_EQ(pools.Pool(3).FreePreallocated(), 4u);
}

}  // namespace
