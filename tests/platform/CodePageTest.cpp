/*
 * Checks the GBK conversions both ways, against UTF-8 and wide strings, and that a broken GBK byte
 * run comes back unchanged with the ok flag cleared.
 */
#include <gtest/gtest.h>

#include "platform/codepage/CodePage.h"

using namespace platform;

TEST(CodePageTest, GbkAndUtf8RoundTrip) {
    // "中文" in GBK and in UTF-8.
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
    bool ok = false;
    EXPECT_EQ(GbkToUtf8(gbk, &ok), utf8);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Utf8ToGbk(utf8, &ok), gbk);
    EXPECT_TRUE(ok);
    EXPECT_EQ(GbkToWide(gbk), L"\u4E2D\u6587");
    EXPECT_EQ(WideToGbk(L"\u4E2D\u6587"), gbk);
    EXPECT_EQ(GbkToUtf8("plain ascii"), "plain ascii");
}

TEST(CodePageTest, InvalidGbkFallsBackToTheRawBytes) {
    const std::string broken = "a\x81";  // a lead byte with no trail byte
    // The flag starts true, so the check below proves the call clears it rather than leaving it as
    // it was.
    bool ok = true;
    EXPECT_EQ(GbkToUtf8(broken, &ok), broken);
    EXPECT_FALSE(ok);
}
