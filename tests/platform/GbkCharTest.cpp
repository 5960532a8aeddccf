// The GBK character rule: its ranges, the two readings of a 0x7F trail and
// the glyph grid's cells.
#include <gtest/gtest.h>

#include "platform/codepage/GbkChar.h"

using namespace platform;

TEST(GbkCharTest, LeadBytesRunFrom0x81To0xFE) {
    EXPECT_FALSE(IsGbkLeadByte(0x80));
    EXPECT_TRUE(IsGbkLeadByte(0x81));
    EXPECT_TRUE(IsGbkLeadByte(0xFE));
    EXPECT_FALSE(IsGbkLeadByte(0xFF));
    EXPECT_FALSE(IsGbkLeadByte('A'));
}

TEST(GbkCharTest, TrailBytesRunFrom0x40To0xFE) {
    for (unsigned char c : {0x00, 0x3F, 0xFF}) {
        EXPECT_FALSE(IsGbkTrailByte(c)) << int(c);
        EXPECT_FALSE(IsGbkGridTrailByte(c)) << int(c);
    }
    for (unsigned char c : {0x40, 0x7E, 0x80, 0xFE}) {
        EXPECT_TRUE(IsGbkTrailByte(c)) << int(c);
        EXPECT_TRUE(IsGbkGridTrailByte(c)) << int(c);
    }
}

TEST(GbkCharTest, A0x7FTrailCountsOnTheGridOnly) {
    EXPECT_FALSE(IsGbkTrailByte(0x7F));
    EXPECT_TRUE(IsGbkGridTrailByte(0x7F));
    EXPECT_FALSE(IsGbkChar(0x81, 0x7F));
    EXPECT_TRUE(IsGbkGridChar(0x81, 0x7F));
}

TEST(GbkCharTest, PairsNeedBothBytes) {
    EXPECT_TRUE(IsGbkChar(0xB0, 0xA1));
    EXPECT_TRUE(IsGbkGridChar(0xB0, 0xA1));
    // A lead before a zero-terminator, and an ASCII byte before a trail.
    EXPECT_FALSE(IsGbkChar(0xB0, 0x00));
    EXPECT_FALSE(IsGbkGridChar(0xB0, 0x00));
    EXPECT_FALSE(IsGbkChar('A', 0xA1));
    EXPECT_FALSE(IsGbkGridChar('A', 0xA1));
}

TEST(GbkCharTest, GridCellsRowByLead) {
    static_assert(kGbkGridLeads * kGbkGridTrails == 24066);
    EXPECT_EQ(GbkGridIndex(0x81, 0x40), 0);
    EXPECT_EQ(GbkGridIndex(0x81, 0x7F), 0x3F);
    EXPECT_EQ(GbkGridIndex(0x82, 0x40), 191);
    EXPECT_EQ(GbkGridIndex(0xFE, 0xFE), 24065);
}
