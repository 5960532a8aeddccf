// The recently-used list the caches share: order, moves, unlinking in any
// position, the tail end, copies of elements and walking while unlinking.
#include <gtest/gtest.h>

#include <vector>

#include "core/RecentList.h"

namespace {

// The base supplies the newer and older pointers the list links through, so an element can sit in
// at most one list at a time.
struct sItem_t : sRecentLink_t<sItem_t> {
    int value = 0;
};

// Values newest first, checked against a walk from the tail as well.
std::vector<int> Order(const CRecentList<sItem_t>& list) {
    std::vector<int> values;
    for (const sItem_t& item : list) values.push_back(item.value);
    // Rebuilding newest-first order from Oldest via Newer catches a broken back link that the
    // forward walk alone would miss.
    std::vector<int> backwards;
    for (const sItem_t* item = list.Oldest(); item; item = CRecentList<sItem_t>::Newer(item))
        backwards.insert(backwards.begin(), item->value);
    EXPECT_EQ(values, backwards);
    EXPECT_EQ(values.size(), list.Size());
    return values;
}

class RecentListTest : public testing::Test {
protected:
    void SetUp() override {
        // Each value equals its index, so every expected order reads as item indices.
        for (int i = 0; i < 4; ++i) items[i].value = i;
    }
    sItem_t items[4];
    CRecentList<sItem_t> list;
};

TEST_F(RecentListTest, StartsEmpty) {
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Newest(), nullptr);
    EXPECT_EQ(list.Oldest(), nullptr);
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_FALSE(list.Contains(&items[0]));
}

TEST_F(RecentListTest, PushNewestPutsElementsAtTheHead) {
    for (sItem_t& item : items) list.PushNewest(&item);
    EXPECT_EQ(Order(list), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(list.Newest(), &items[3]);
    EXPECT_EQ(list.Oldest(), &items[0]);
    EXPECT_EQ(CRecentList<sItem_t>::Older(&items[3]), &items[2]);
    EXPECT_EQ(CRecentList<sItem_t>::Newer(&items[3]), nullptr);
}

TEST_F(RecentListTest, PushOldestPutsElementsAtTheTail) {
    // The trace is [0], then [0,1] with 1 at the tail, then [2,0,1] once 2 goes to the head.
    list.PushOldest(&items[0]);
    list.PushOldest(&items[1]);
    list.PushNewest(&items[2]);
    EXPECT_EQ(Order(list), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(list.Oldest(), &items[1]);
}

TEST_F(RecentListTest, MoveToNewestFromEveryPosition) {
    for (sItem_t& item : items) list.PushNewest(&item);
    // From 3,2,1,0, moving the tail gives 0,3,2,1. Moving 2 then gives 2,0,3,1, and moving the
    // head leaves it unchanged.
    list.MoveToNewest(&items[0]);  // the tail
    EXPECT_EQ(Order(list), (std::vector<int>{0, 3, 2, 1}));
    list.MoveToNewest(&items[2]);  // the middle
    EXPECT_EQ(Order(list), (std::vector<int>{2, 0, 3, 1}));
    list.MoveToNewest(&items[2]);  // already the head
    EXPECT_EQ(Order(list), (std::vector<int>{2, 0, 3, 1}));
}

TEST_F(RecentListTest, MoveToNewestLinksAnElementOutsideTheList) {
    list.PushNewest(&items[0]);
    // An unlinked element is linked at the head, as PushNewest would do.
    list.MoveToNewest(&items[1]);
    EXPECT_EQ(Order(list), (std::vector<int>{1, 0}));
}

TEST_F(RecentListTest, UnlinkFromEveryPositionAndOutsideTheList) {
    for (sItem_t& item : items) list.PushNewest(&item);
    list.Unlink(&items[2]);  // the middle
    EXPECT_EQ(Order(list), (std::vector<int>{3, 1, 0}));
    EXPECT_FALSE(list.Contains(&items[2]));
    // Unlink clears both links, which lets a second Unlink see the element is outside and do
    // nothing.
    EXPECT_EQ(items[2].newer, nullptr);
    EXPECT_EQ(items[2].older, nullptr);
    list.Unlink(&items[2]);  // outside: nothing changes
    EXPECT_EQ(Order(list), (std::vector<int>{3, 1, 0}));
    list.Unlink(&items[3]);  // the head
    list.Unlink(&items[0]);  // the tail
    EXPECT_EQ(Order(list), (std::vector<int>{1}));
    // A lone element has both links null yet still counts as contained, so membership is not
    // judged by its links alone.
    EXPECT_TRUE(list.Contains(&items[1]));  // alone: no links, yet linked
    list.Unlink(&items[1]);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Newest(), nullptr);
    EXPECT_EQ(list.Oldest(), nullptr);
}

TEST_F(RecentListTest, EvictingFromTheTailGoesOldestFirst) {
    for (sItem_t& item : items) list.PushNewest(&item);
    // The order becomes 1,3,2,0, and taking from the tail each time yields 0,2,3,1.
    list.MoveToNewest(&items[1]);
    std::vector<int> evicted;
    while (sItem_t* oldest = list.Oldest()) {
        list.Unlink(oldest);
        evicted.push_back(oldest->value);
    }
    EXPECT_EQ(evicted, (std::vector<int>{0, 2, 3, 1}));
}

TEST_F(RecentListTest, AWalkMayUnlinkWhenItKeepsTheNextElement) {
    for (sItem_t& item : items) list.PushNewest(&item);
    for (sItem_t* item = list.Newest(); item;) {
        // Older must be read before Unlink clears the item's links, or the walk would stop at the
        // first removal. Here 2 and 0 are removed, leaving 3,1.
        sItem_t* older = CRecentList<sItem_t>::Older(item);
        if (item->value % 2 == 0) list.Unlink(item);
        item = older;
    }
    EXPECT_EQ(Order(list), (std::vector<int>{3, 1}));
}

TEST_F(RecentListTest, CopiesStartOutsideAndAssignmentKeepsThePlace) {
    for (int i = 0; i < 3; ++i) list.PushNewest(&items[i]);
    // Copy construction gives an unlinked element carrying the same value.
    sItem_t copy(items[1]);
    EXPECT_EQ(copy.value, 1);
    EXPECT_FALSE(list.Contains(&copy));
    copy.value = 9;
    // Assignment copies the value but keeps items[1]'s own links, so the order stays 2,9,0.
    items[1] = copy;
    EXPECT_EQ(items[1].value, 9);
    EXPECT_EQ(Order(list), (std::vector<int>{2, 9, 0}));
}

TEST_F(RecentListTest, ClearUnlinksEveryElement) {
    for (sItem_t& item : items) list.PushNewest(&item);
    // Clear nulls each element's links, which lets an item be pushed again afterwards.
    list.Clear();
    EXPECT_TRUE(list.Empty());
    for (const sItem_t& item : items) {
        EXPECT_FALSE(list.Contains(&item));
        EXPECT_EQ(item.newer, nullptr);
        EXPECT_EQ(item.older, nullptr);
    }
    list.PushNewest(&items[3]);
    EXPECT_EQ(Order(list), (std::vector<int>{3}));
}

}  // namespace
