// Configuration files through the ini functions: values, sections and
// numbers read from arbitrary text with small and large buffers, then a
// value written and read back.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "platform/win/Ini.h"

namespace {

// Section and key names the text itself offers: the first "[...]" and the
// first "...=" of the input.
std::string Between(const std::string& text, char open, char close) {
    size_t begin = open ? text.find(open) : 0;
    if (begin == std::string::npos) return "";
    if (open) ++begin;
    size_t end = text.find(close, begin);
    if (end == std::string::npos || end - begin > 64) return "";
    return text.substr(begin, end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::ScratchFolder() + "/config.ini";
    fuzz::WriteBytes(path, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string section = Between(text, '[', ']');
    const std::string key = Between(text.substr(std::min(text.size(), text.find('\n') + 1)), 0, '=');

    char small[4];
    char large[512];
    for (const char* s : {section.c_str(), "Config", ""}) {
        for (const char* k : {key.c_str(), "Width", ""}) {
            uint32_t n = GetPrivateProfileStringA(s, k, "default", small, sizeof small, path.c_str());
            FUZZ_CHECK(n < sizeof small && small[n] == '\0');
            n = GetPrivateProfileStringA(s, k, nullptr, large, sizeof large, path.c_str());
            FUZZ_CHECK(n < sizeof large);
            GetPrivateProfileIntA(s, k, -7, path.c_str());
            GetPrivateProfileStringA(s, nullptr, "", large, sizeof large, path.c_str());
        }
        GetPrivateProfileSectionA(s, small, sizeof small, path.c_str());
        GetPrivateProfileSectionA(s, large, sizeof large, path.c_str());
    }
    GetPrivateProfileStringA(nullptr, nullptr, "", large, sizeof large, path.c_str());

    // A written value reads back, in a section the text named or a new one.
    // (Only a plain name: one with brackets or line breaks cannot head a section.)
    const bool plain = !section.empty() && std::all_of(section.begin(), section.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
    const char* target = plain ? section.c_str() : "Fuzz";
    if (WritePrivateProfileStringA(target, "FuzzKey", "written value", path.c_str())) {
        GetPrivateProfileStringA(target, "FuzzKey", "", large, sizeof large, path.c_str());
        FUZZ_CHECK(std::strcmp(large, "written value") == 0);
    }
    return 0;
}
