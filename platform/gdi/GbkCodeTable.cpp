/*
 * Builds the table from GBK double-byte cells to UTF-16 lazily: the first call to GbkCharToUtf16
 * converts every valid cell of the grid through iconv, trying code page 936 and then GB18030, and
 * stores one code unit per cell. std::call_once makes that build run only once even when the first
 * calls race. After that a lookup is only a range check and an array index, and single bytes are
 * mapped without the table.
 */
#include "platform/gdi/GbkCodeTable.h"

#include <iconv.h>

#include <array>
#include <mutex>

#include "platform/codepage/GbkChar.h"

namespace platform {
namespace {

// One cell through one converter; 0 when it does not convert to exactly one
// UTF-16 code unit.
uint16_t ConvertCell(iconv_t cd, uint8_t lead, uint8_t trail) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // Resets the converter's shift state so that nothing left over from the previous cell affects
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8] = {};
    char* src = in;
    char* dst = out;
    size_t srcLeft = 2, dstLeft = sizeof(out);
    // Both input bytes must be consumed.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return 0;
    // Exactly two output bytes form one UTF-16LE code unit; a character outside the basic plane
    // needs a surrogate pair (four bytes) and is rejected.
    if (sizeof(out) - dstLeft != 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
}

// One code per cell of the grid; 0 where the pair converts to nothing.
using Table = std::array<uint16_t, kGbkGridLeads * kGbkGridTrails>;

const Table& CodeTable() {
    // Cells that IsGbkChar rejects, and cells neither converter maps, stay 0.
    static Table table{};
    static std::once_flag once;
    std::call_once(once, [] {
        iconv_t cp936 = iconv_open("UTF-16LE", "CP936");
        iconv_t gb18030 = iconv_open("UTF-16LE", "GB18030");
        for (int lead = kGbkLeadFirst; lead <= kGbkLeadLast; ++lead) {
            for (int trail = kGbkTrailFirst; trail <= kGbkTrailLast; ++trail) {
                if (!IsGbkChar(lead, trail)) continue;
                uint16_t code = ConvertCell(cp936, lead, trail);
                if (!code) code = ConvertCell(gb18030, lead, trail);
                table[GbkGridIndex(lead, trail)] = code;
            }
        }
        if (cp936 != reinterpret_cast<iconv_t>(-1)) iconv_close(cp936);
        if (gb18030 != reinterpret_cast<iconv_t>(-1)) iconv_close(gb18030);
    });
    return table;
}

}  // namespace

uint16_t GbkCharToUtf16(uint8_t lead, uint8_t trail) {
    if (!IsGbkGridChar(lead, trail)) return 0;
    return CodeTable()[GbkGridIndex(lead, trail)];
}

uint16_t GbkByteToUtf16(uint8_t byte) {
    if (byte < 0x80) return byte;
    return byte == 0x80 ? 0x20AC : 0;
}

}  // namespace platform
