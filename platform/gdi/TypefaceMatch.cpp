#include "platform/gdi/TypefaceMatch.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

#include "platform/codepage/CodePage.h"

namespace platform {
namespace {

std::mutex s_mutex;
sTypeface_t s_pinned;

FcConfig* s_config = nullptr;

// Fontconfig keeps caches for the life of its configuration; ours goes at
// exit with the library's own state, so nothing is left behind.
void ReleaseFontconfig() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_config) FcConfigDestroy(s_config);
    s_config = nullptr;
    FcFini();
}

// Our own configuration, loaded once.
FcConfig* Config() {
    if (!s_config) {
        s_config = FcInitLoadConfigAndFonts();
        if (s_config) std::atexit(ReleaseFontconfig);
    }
    return s_config;
}

// The face fontconfig would choose, or false.
bool MatchWithFontconfig(const std::string& utf8Name, int weight, bool italic, sTypeface_t* out) {
    FcConfig* config = Config();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!utf8Name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Name.c_str()));
    // The engine's typefaces are all Chinese: a face that covers the language
    // and the Debian default come before any Latin-only fallback.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("WenQuanYi Micro Hei"));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    int index = 0;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out->path = reinterpret_cast<const char*>(file);
        out->index = index;
    }
    FcPatternDestroy(match);
    return found;
}

}  // namespace

void SetPinnedFontFile(const std::string& path, int index) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_pinned.path = path;
    s_pinned.index = index;
}

bool FindTypeface(std::string_view gbkName, int weight, bool italic, sTypeface_t* out) {
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_pinned.path.empty()) {
            *out = s_pinned;
            return true;
        }
    }
    if (const char* env = std::getenv("ENGINE_FONT_FILE"); env && *env) {
        out->path = env;
        out->index = 0;
        return true;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    return MatchWithFontconfig(GbkToUtf8(gbkName), weight, italic, out);
}

}  // namespace platform
