#include "platform/gdi/GbkCodeTable.h"

#include <iconv.h>

#include <array>
#include <mutex>

namespace platform {
namespace {

constexpr int kLeads = 0xFE - 0x81 + 1;
constexpr int kTrails = 0xFE - 0x40 + 1;

// One cell through one converter; 0 when it does not convert to exactly one
// UTF-16 code unit.
uint16_t ConvertCell(iconv_t cd, uint8_t lead, uint8_t trail) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8] = {};
    char* src = in;
    char* dst = out;
    size_t srcLeft = 2, dstLeft = sizeof(out);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return 0;
    if (sizeof(out) - dstLeft != 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
}

using Table = std::array<uint16_t, kLeads * kTrails>;

const Table& CodeTable() {
    static Table table{};
    static std::once_flag once;
    std::call_once(once, [] {
        iconv_t cp936 = iconv_open("UTF-16LE", "CP936");
        iconv_t gb18030 = iconv_open("UTF-16LE", "GB18030");
        for (int l = 0; l < kLeads; ++l) {
            for (int t = 0; t < kTrails; ++t) {
                const uint8_t lead = static_cast<uint8_t>(0x81 + l), trail = static_cast<uint8_t>(0x40 + t);
                if (trail == 0x7F) continue;
                uint16_t code = ConvertCell(cp936, lead, trail);
                if (!code) code = ConvertCell(gb18030, lead, trail);
                table[l * kTrails + t] = code;
            }
        }
        if (cp936 != reinterpret_cast<iconv_t>(-1)) iconv_close(cp936);
        if (gb18030 != reinterpret_cast<iconv_t>(-1)) iconv_close(gb18030);
    });
    return table;
}

}  // namespace

uint16_t GbkCharToUtf16(uint8_t lead, uint8_t trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    return CodeTable()[(lead - 0x81) * kTrails + (trail - 0x40)];
}

uint16_t GbkByteToUtf16(uint8_t byte) {
    if (byte < 0x80) return byte;
    return byte == 0x80 ? 0x20AC : 0;
}

}  // namespace platform
