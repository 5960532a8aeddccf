// The path index answers exactly which path was entered, byte for byte,
// whatever the paths share and however far the table has grown.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "package/PathIndex.h"

namespace {

TEST(PathIndexTest, FindsEveryPathEnteredAndNothingElse) {
    PathIndex<int> index;
    std::vector<int> values(3000);
    std::map<std::string, int*> expected;
    for (int i = 0; i < 3000; ++i) {
        // Paths of 3 to 40 bytes, many sharing long prefixes.
        std::string path = "d" + std::to_string(i % 7) + "\\" + std::string(static_cast<size_t>(i % 29), 'x') +
                           std::to_string(i);
        expected[path] = &values[static_cast<size_t>(i)];
        index.Insert(path, &values[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(index.Size(), 3000u);
    EXPECT_TRUE(index.Complete());
    auto answer = [&](const std::string& path) {
        auto it = expected.find(path);
        return it == expected.end() ? nullptr : it->second;
    };
    for (const auto& [path, value] : expected) {
        EXPECT_EQ(index.Find(path), value) << path;
        // One byte changed, one byte short, a NUL more, another case.
        std::string changed = path;
        changed.back() = static_cast<char>(changed.back() + 40);
        const std::string shorter = path.substr(0, path.size() - 1);
        for (const std::string& other : {changed, shorter, path + '\0', "D" + path.substr(1)})
            EXPECT_EQ(index.Find(other), answer(other)) << other;
    }
}

TEST(PathIndexTest, FirstValueStaysAndTheEmptyPathIsAPath) {
    PathIndex<int> index;
    int a = 1, b = 2, root = 3;
    EXPECT_EQ(index.Find(""), nullptr);
    index.Insert("", &root);
    index.Insert("a\\b", &a);
    index.Insert("a\\b", &b);
    index.Insert("a\\c", nullptr);
    EXPECT_EQ(index.Size(), 2u);
    EXPECT_EQ(index.Find(""), &root);
    EXPECT_EQ(index.Find("a\\b"), &a);
    EXPECT_EQ(index.Find("a\\c"), nullptr);
    index.Clear();
    EXPECT_EQ(index.Find("a\\b"), nullptr);
    EXPECT_EQ(index.Size(), 0u);
}

}  // namespace
