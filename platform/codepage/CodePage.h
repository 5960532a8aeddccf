// Code page conversions: the engine's texts are GBK (code page 936); the file
// system and the terminal speak UTF-8. Conversions go through iconv.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Converts GBK to UTF-8. Text that is not valid GBK comes back as its raw
// bytes, and *ok (when given) is set to false.
std::string GbkToUtf8(std::string_view gbk, bool* ok = nullptr);
// Converts UTF-8 to GBK. Text that is not valid UTF-8 or has characters
// outside GBK comes back as its raw bytes, and *ok is set to false.
std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);
// GBK to wide characters and back (UTF-32 wchar_t on this platform); invalid
// input gives an empty result and *ok = false.
std::wstring GbkToWide(std::string_view gbk, bool* ok = nullptr);
std::string WideToGbk(std::wstring_view wide, bool* ok = nullptr);

}  // namespace platform
