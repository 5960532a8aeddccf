/*
 * Makes text safe to show on a terminal by writing control bytes as \xNN escapes, and optionally
 * every high byte as well. ShownPath first converts a GBK package path to UTF-8 with '/'
 * separators, then escapes it the same way.
 */
#include "tools/qar/Terminal.h"

#include <cstdio>

#include "platform/codepage/CodePage.h"

namespace {

void Escape(std::string& out, unsigned char c) {
    char text[8];
    snprintf(text, sizeof text, "\\x%02X", c);
    out += text;
}

}  // namespace

std::string Printable(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls are U+0080..U+009F: C2 80..C2 9F in UTF-8.
        if (utf8 && c == 0xC2 && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                Escape(out, c);
                Escape(out, next);
                ++i;
                continue;
            }
        }
        if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) Escape(out, c);
        else out += static_cast<char>(c);
    }
    return out;
}

std::string ShownPath(std::string_view gbk) {
    bool ok = true;
    std::string path = platform::GbkToUtf8(gbk, &ok);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return Printable(path, ok);
}
