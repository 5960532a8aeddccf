// GBK path translation and case-insensitive resolution: code-page
// conversions both ways, separator translation (a 0x5C trail byte is part of
// its character), and resolution against a small real tree whose names
// differ from the input only in case.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/Path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        const std::string folder = fuzz::ScratchFolder() + "/Tree";
        std::filesystem::create_directories(folder + "/Sub Dir/Deeper");
        std::filesystem::create_directories(folder + "/\xE4\xB8\xAD\xE6\x96\x87");  // 中文
        fuzz::WriteBytes(folder + "/Sub Dir/File.TXT", "x", 1);
        return folder;
    }();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    bool ok = false;
    const std::string utf8 = platform::GbkToUtf8(input, &ok);
    if (ok) {
        bool back = false;
        const std::string gbk = platform::Utf8ToGbk(utf8, &back);
        FUZZ_CHECK(back && gbk == input);
    }
    platform::Utf8ToGbk(input, &ok);
    const std::wstring wide = platform::GbkToWide(input, &ok);
    platform::WideToGbk(wide, &ok);

    platform::ToNativePath(input);
    platform::ResolvePath(input);
    const std::string inside = root + "\\" + std::string(input);
    const std::string resolved = platform::ResolvePath(inside);
    FUZZ_CHECK(platform::EqualsIgnoreAsciiCase(resolved.substr(0, root.size()), root));

    const std::string lower = platform::AsciiLowerString(input);
    FUZZ_CHECK(lower.size() == input.size() && platform::EqualsIgnoreAsciiCase(lower, input));
    // The tree's own names found under any case.
    FUZZ_CHECK(std::filesystem::exists(platform::ResolvePath(root + "\\sub dir\\file.txt")));
    return 0;
}
