#include <gtest/gtest.h>

#include <string>

#include "resource/ResourcePath.h"

namespace {

using namespace resource;

TEST(ResourcePathTest, FormatPathRefusesWhatDoesNotFit) {
    char buffer[16];
    EXPECT_TRUE(FormatPath(buffer, sizeof buffer, "%s\\ini", "abcdefghij"));
    EXPECT_STREQ(buffer, "abcdefghij\\ini");
    // 15 characters fit, 16 do not: the result is empty, never a cut name.
    EXPECT_FALSE(FormatPath(buffer, sizeof buffer, "%s\\ini", "abcdefghijkl"));
    EXPECT_STREQ(buffer, "");
}

TEST(ResourcePathTest, FolderNamesBelowTheClientFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"sub", true},         {"a\\b", true},        {"a/b c", true},     {"..x", true},
        {nullptr, false},      {"", false},           {"  \t", false},     {"\\sub", false},
        {"/tmp", false},       {"C:sub", false},      {"..", false},       {"a\\..\\..\\x", false},
        {"a/../b", false},     {"sub\\..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFolderBelowClient(c.name), c.ok) << (c.name ? c.name : "(null)");
}

TEST(ResourcePathTest, ResourceNames) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"items\\000\\00012.tex", true}, {"a/b.wav", true},      {"a..b\\c", true},
        // A GBK character whose trail byte is '\' followed by ".." is one
        // component, not a "..".
        {"\x81\\..x", true},
        {nullptr, false},                {"", false},            {"\\etc\\passwd", false},
        {"/etc/passwd", false},          {"C:\\x", false},       {"..\\x", false},
        {"a\\..\\..\\x", false},         {"a/./b", false},       {".", false},
        {"a\\..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeResourceName(c.name), c.ok) << (c.name ? c.name : "(null)");
}

TEST(ResourcePathTest, PackagePathsOfAnswers) {
    using namespace std::string_literals;
    EXPECT_TRUE(IsSafePackagePath("items\\000\\00012.tex"));
    EXPECT_TRUE(IsSafePackagePath(std::string(32, 'a')));
    EXPECT_FALSE(IsSafePackagePath(std::string(33, 'a')));
    EXPECT_FALSE(IsSafePackagePath(""));
    EXPECT_FALSE(IsSafePackagePath("\\a"));
    EXPECT_FALSE(IsSafePackagePath("a\\\\b"));
    EXPECT_FALSE(IsSafePackagePath("a\\"));
    EXPECT_FALSE(IsSafePackagePath("..\\a"));
    EXPECT_FALSE(IsSafePackagePath("a\\.\\b"));
    EXPECT_FALSE(IsSafePackagePath("c:a"));
    EXPECT_FALSE(IsSafePackagePath("a\0b"s));
}

TEST(ResourcePathTest, LocalSeparatorsKeepGbkCharactersWhole) {
    // 0x81 0x5C is one GBK character whose trail byte is a '\\'.
    EXPECT_EQ(ForwardSlashes("a\\b\x81\\c\\d"), "a/b\x81\\c/d");
}

TEST(ResourcePathTest, ServerFormsChangeEveryByte) {
    // What goes to the server is lowered and slashed byte by byte, trail
    // bytes 0x41..0x5A and 0x5C included.
    EXPECT_EQ(ServerLower("Items\\ABC\x81" "A.TEX"), "items\\abc\x81" "a.tex");
    EXPECT_EQ(ServerSlashes("a\\b\x81\\c\\d"), "a/b\x81/c/d");
}

}  // namespace
