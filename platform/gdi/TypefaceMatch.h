// Typeface names to font files. Requests go to fontconfig, which picks the
// installed face that best matches the name, preferring faces that cover
// Chinese (Debian's WenQuanYi Micro Hei by default). A pinned file overrides
// every match, so tests and tools get the same face on every machine.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct sTypeface_t {
    std::string path;  // font file
    int index = 0;     // face within a collection
};

// Pins every typeface request to one face of one file; an empty path removes
// the pin. Without a pin set here, the environment variable ENGINE_FONT_FILE
// (read at each request) pins the file with face index 0.
void SetPinnedFontFile(const std::string& path, int index = 0);

// The face for a GBK typeface name, weight (400 regular, 700 bold) and slant.
// False when nothing is pinned and fontconfig has no face at all.
bool FindTypeface(std::string_view gbkName, int weight, bool italic, sTypeface_t* out);

}  // namespace platform
