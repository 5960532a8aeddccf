// The GBK code table: every double-byte cell (lead 0x81..0xFE, trail
// 0x40..0xFE) mapped to its UTF-16 code unit. It is built once, on first use,
// from iconv's code page 936 and, for the cells that page leaves unmapped (the
// user-defined areas), from GB18030; the process locale plays no part.
#pragma once

#include <cstdint>

namespace platform {

// The UTF-16 code unit of a GBK character, or 0 when the cell has none (an
// invalid pair, or a character outside the basic plane).
uint16_t GbkCharToUtf16(uint8_t lead, uint8_t trail);

// The UTF-16 code unit of a single byte: ASCII maps to itself, 0x80 to the
// euro sign as in code page 936, anything else to 0.
uint16_t GbkByteToUtf16(uint8_t byte);

}  // namespace platform
