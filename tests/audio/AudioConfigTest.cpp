// The sound table: music.cfg and music.ini, and hostile forms of both.
#include <gtest/gtest.h>

#include "audio/AudioConfig.h"
#include "core/ByteOrder.h"
#include "testing/AudioFixtures.h"
#include "testing/TempDir.h"

using fixtures::CfgBlock;

namespace {

// Each load writes the bytes to the same fixed name in a fresh folder and then loads them from
// there, so every test starts from an empty table.
class AudioConfigTest : public ::testing::Test {
protected:
    bool LoadCfg(const std::vector<uint8_t>& bytes) {
        fixtures::WriteFile(temp / "music.cfg", bytes);
        return config.LoadCfg((temp / "music.cfg").c_str());
    }
    bool LoadIni(const std::string& text) {
        fixtures::WriteFile(temp / "music.ini", text);
        return config.LoadIni((temp / "music.ini").c_str());
    }
    TempDir temp;
    sAudioConfigManager_t config;
};

TEST_F(AudioConfigTest, IniSectionsWithGapsCommentsAndLongNames) {
    // The category comes from the section's name, not its position: "control" lands in category 1
    // and "monster" in category 3.
    ASSERT_TRUE(LoadIni(fixtures::MakeIni({{"control", {"1=click", "5=open ;door"}},
                                            {"monster", {"0=  abcdefghijklmnopqrstu", "-3=neg", "70000=big"}}})));
    EXPECT_EQ(config.Name(1, 1), "click");
    // The text after ';' is dropped, and trailing spaces go with it.
    EXPECT_EQ(config.Name(1, 5), "open");
    // Numbers skipped between 1 and 5 leave empty names, while 6, past the highest number, has no
    // entry at all.
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(config.Name(1, i), "") << i;
    EXPECT_EQ(config.Lookup(1, 6), nullptr);
    // Leading spaces after '=' are skipped before the 15-character cut.
    EXPECT_EQ(config.Name(3, 0), "abcdefghijklmno");  // cut to 15
    // Numbers above 65,535 are ignored rather than sizing the table.
    EXPECT_EQ(config.categories[3].count, 1);
    int priority = 0;
    ASSERT_NE(config.Lookup(3, 0, &priority), nullptr);
    EXPECT_EQ(priority, 2);
    // An unknown category or a negative category or number gives null rather than reading out of
    // range.
    EXPECT_EQ(config.Lookup(12, 0), nullptr);
    EXPECT_EQ(config.Lookup(-1, 0), nullptr);
    EXPECT_EQ(config.Lookup(1, -1), nullptr);
    EXPECT_FALSE(config.LoadIni(""));
}

TEST_F(AudioConfigTest, CfgBlocksFillRecordsInFileOrder) {
    ASSERT_TRUE(LoadCfg(fixtures::MakeCfg({{"cont", "control", 1, {"click", "open"}}, {"musi", "music", 1, {"theme"}}})));
    // Records fill the categories in the order of the blocks in the file, whatever their keys are.
    EXPECT_EQ(config.Name(0, 1), "open");  // "cont" first: control's names under category 0
    EXPECT_EQ(config.Name(1, 0), "theme");
    EXPECT_STREQ(config.categories[0].name, "control");
}

TEST_F(AudioConfigTest, ShortOrForeignCfgCountsAsReadWithNoNames) {
    // Twenty bytes of 'C' and a damaged magic both load successfully with nothing in them; only a
    // missing file makes the load fail.
    EXPECT_TRUE(LoadCfg(std::vector<uint8_t>(20, 'C')));
    EXPECT_EQ(config.Lookup(0, 0), nullptr);
    auto wrongMagic = fixtures::MakeCfg({{"musi", "music", 1, {"theme"}}});
    wrongMagic[0] = 'X';
    EXPECT_TRUE(LoadCfg(wrongMagic));
    EXPECT_EQ(config.Lookup(0, 0), nullptr);
    EXPECT_FALSE(config.LoadCfg((temp / "missing.cfg").c_str()));
}

// Each damaged block ends the walk; the blocks before it stay.
TEST_F(AudioConfigTest, HostileCfgBlocksEndTheWalk) {
    const std::vector<CfgBlock> good = {{"musi", "music", 1, {"theme"}}, {"cont", "control", 1, {"click"}}};
    struct Case {
        const char* what;
        size_t field;  // byte offset inside the second block
        uint32_t value;
    };
    // The second block starts at byte 24 + 32 + 16 = 72. Inside a block head, the cases use the
    // size at offset 4, the width at 24 and the name count at 28.
    const size_t second = 24 + 32 + 16;
    const Case cases[] = {
        {"size under 32", 4, 16},          {"size past the file", 4, 0x7FFFFFF0},
        {"size 0xFFFFFFFF", 4, 0xFFFFFFFF}, {"negative count", 28, 0xFFFFFFFF},
        {"width 0", 24, 0},                {"negative width", 24, 0x80000000},
        {"names past the block", 28, 1000}, {"huge width", 24, 0x40000000},
    };
    for (const Case& c : cases) {
        // The file is rebuilt for each case, so exactly one field is damaged at a time.
        auto bytes = fixtures::MakeCfg(good);
        WriteU32(bytes.data() + second + c.field, c.value);
        ASSERT_TRUE(LoadCfg(bytes)) << c.what;
        EXPECT_EQ(config.Name(0, 0), "theme") << c.what;
        EXPECT_EQ(config.Lookup(1, 0), nullptr) << c.what;
    }
    // A list without an end marker that stops mid-head is not read past its end.
    auto cut = fixtures::MakeCfg(good, false);
    // Without an end marker, the last 20 bytes belong to the second block, so cutting them leaves
    // only part of its head.
    cut.resize(cut.size() - 20);
    ASSERT_TRUE(LoadCfg(cut));
    EXPECT_EQ(config.Name(0, 0), "theme");
}

// Leading spaces are skipped and reading stops at the first character that is not a digit. Text
// with no number gives 0, and a number too large for an int is held at INT32_MAX.
TEST(TableNumber, ParsesLikeTheTable) {
    EXPECT_EQ(ParseTableNumber("  12=x"), 12);
    EXPECT_EQ(ParseTableNumber("-4"), -4);
    EXPECT_EQ(ParseTableNumber("abc"), 0);
    EXPECT_EQ(ParseTableNumber("99999999999999999999"), INT32_MAX);
}

}  // namespace
