/*
 * Tests the private-profile functions against real files. Reads ignore case in section and key
 * names, trim spaces and strip quotes, and integers are parsed in several bases. Edits keep every
 * other byte of the file, sections and keys can be listed, and several threads can write at once
 * without losing keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/win/File.h"
#include "platform/win/Ini.h"
#include "testing/TempDir.h"

namespace {

std::string GetString(const char* section, const char* key, const char* def, const std::string& file,
                      uint32_t size = 256) {
    // One byte longer than size and filled with X, so the check below can see where the terminator
    // landed.
    std::vector<char> buffer(size + 1, 'X');
    uint32_t n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, file.c_str());
    // The returned count must equal the string's length, which puts the terminator right after the
    // copied characters.
    EXPECT_EQ(n, std::strlen(buffer.data()));
    return std::string(buffer.data(), n);
}

}  // namespace

TEST(IniTest, ReadsWithTheUsualRules) {
    TempDir dir;
    dir.Write("a.ini",
              "; comment\r\n"
              "[Config]\r\n"
              "  Width = 800  \r\n"
              "Name=\"quoted value\"\r\n"
              "Empty=\r\n"
              "[other]\r\n"
              "Width=1\r\n");
    std::string file = dir / "a.ini";
    EXPECT_EQ(GetString("config", "WIDTH", "d", file), "800");
    EXPECT_EQ(GetString("Config", "Name", "d", file), "quoted value");
    EXPECT_EQ(GetString("Config", "Empty", "d", file), "");
    // The default is trimmed too, and a null default gives an empty string.
    EXPECT_EQ(GetString("Config", "Missing", "  def  ", file), "def");
    EXPECT_EQ(GetString("Config", "Missing", nullptr, file), "");
    EXPECT_EQ(GetString("Nope", "Width", "d", file), "d");
    EXPECT_EQ(GetString("Config", "Width", "d", dir / "missing.ini"), "d");
    // A size of 6 leaves room for five characters and the terminator.
    EXPECT_EQ(GetString("Config", "Name", "d", file, 6), "quote");
}

TEST(IniTest, IntegersTable) {
    TempDir dir;
    struct Case {
        const char* text;
        int expected;
    };
    // The prefixes 0x, 0o and 0b choose the base. Parsing stops at the first bad character (12abc
    // gives 12), text with no digits gives 0, and values above the int range wrap (4294967295
    // gives -1).
    const Case cases[] = {
        {"42", 42},   {"-5", -5},       {"+7", 7},        {"0x1A", 26},    {"0X1a", 26},
        {"-0x10", -16}, {"0o17", 15},   {"0b101", 5},     {"12abc", 12},   {"abc", 0},
        {" 9", 9},    {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"4294967295", -1},
        {"99999999999999999999", 1661992959},  // wraps modulo 2^32, never undefined
    };
    std::string content = "[Config]\n";
    for (size_t i = 0; i < std::size(cases); ++i) content += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    content += "empty=\n";
    dir.Write("int.ini", content);
    std::string file = dir / "int.ini";
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(GetPrivateProfileIntA("Config", ("k" + std::to_string(i)).c_str(), 77, file.c_str()),
                  cases[i].expected)
            << cases[i].text;
    }
    // An empty value gives the default, unlike abc, which gives 0.
    EXPECT_EQ(GetPrivateProfileIntA("Config", "empty", 77, file.c_str()), 77);
    EXPECT_EQ(GetPrivateProfileIntA("Config", "missing", -3, file.c_str()), -3);
}

TEST(IniTest, WritesKeepEveryOtherByte) {
    TempDir dir;
    const std::string original =
        "; keep me\r\n"
        "[Config]\r\n"
        "Width=800\r\n"
        "Height = 600\r\n"
        "\r\n"
        "[Other]\n"
        "x=1";
    dir.Write("w.ini", original);
    std::string file = dir / "w.ini";

    // Section and key match ignoring case. The line keeps its own spelling, Width, and only its
    // value changes.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "width", "1024", file.c_str()));
    EXPECT_EQ(dir.Read("w.ini"),
              "; keep me\r\n[Config]\r\nWidth=1024\r\nHeight = 600\r\n\r\n[Other]\n"
              "x=1");

    // A new key goes after the section's last key line, before the blank line.
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "Depth", "32", file.c_str()));
    EXPECT_EQ(dir.Read("w.ini"),
              "; keep me\r\n[Config]\r\nWidth=1024\r\nHeight = 600\r\nDepth=32\r\n\r\n[Other]\n"
              "x=1");

    // A new section goes at the end. The last line gets a CRLF first, since it had none.
    ASSERT_TRUE(WritePrivateProfileStringA("New", "k", "v", file.c_str()));
    EXPECT_EQ(dir.Read("w.ini"),
              "; keep me\r\n[Config]\r\nWidth=1024\r\nHeight = 600\r\nDepth=32\r\n\r\n[Other]\n"
              "x=1\r\n[New]\r\nk=v\r\n");

    // A null value deletes the key's line. A null key deletes the whole section with all its
    // lines.
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "Height", nullptr, file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(dir.Read("w.ini"), "; keep me\r\n[Config]\r\nWidth=1024\r\nDepth=32\r\n\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(GetString("Config", "Depth", "", file), "32");
}

TEST(IniTest, WriteCreatesTheFileButNotItsFolder) {
    TempDir dir;
    std::string file = dir / "new.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "Volume", "-5", file.c_str()));
    // A new file gets CRLF line ends.
    EXPECT_EQ(dir.Read("new.ini"), "[Config]\r\nVolume=-5\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("Config", "Volume", 0, file.c_str()), -5);
    // A missing folder is not created, so the write fails.
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "k", "v", (dir / "no/such/folder.ini").c_str()));
}

TEST(IniTest, ReadOnlyFileIsNotWritten) {
    TempDir dir;
    dir.Write("ro.ini", "[Config]\nk=1\n");
    std::string file = dir / "ro.ini";
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    // The write is refused and the file stays as it was.
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "k", "2", file.c_str()));
    EXPECT_EQ(dir.Read("ro.ini"), "[Config]\nk=1\n");
}

TEST(IniTest, ListsSectionsKeysAndSectionLines) {
    TempDir dir;
    dir.Write("l.ini", "[a]\nx=1\ny = 2\n;c\n[B]\n");
    std::string file = dir / "l.ini";
    char buffer[64];
    // A null section lists the section names in file order, each followed by a zero.
    uint32_t n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n), std::string("a\0B\0", 4));
    // A null key lists the section's keys, and the section name matches ignoring case.
    n = GetPrivateProfileStringA("A", nullptr, nullptr, buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n), std::string("x\0y\0", 4));
    // Section lines come back as written, spaces included, and the comment line is left out.
    n = GetPrivateProfileSectionA("a", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n), std::string("x=1\0y = 2\0", 10));
    // With room for only 5 bytes, just the first entry fits. It is ended by two zeros, and the
    // return is 3, the length of that entry.
    n = GetPrivateProfileSectionA("a", buffer, 5, file.c_str());
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buffer, 5), std::string("x=1\0\0", 5));
}

TEST(IniTest, ConcurrentWritersLoseNothing) {
    TempDir dir;
    std::string file = dir / "c.ini";
    std::vector<std::thread> threads;
    // Four threads each write 25 different keys to one file. All 100 must survive, so no write may
    // put back an older copy of the file over another thread's key.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileStringA("Config", key.c_str(), "1", file.c_str());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(GetPrivateProfileIntA("Config", key.c_str(), 0, file.c_str()), 1) << key;
        }
    }
}
