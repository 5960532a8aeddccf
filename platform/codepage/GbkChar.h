// What a GBK (code page 936) double-byte character is: a lead byte
// 0x81..0xFE followed by a trail byte 0x40..0xFE. Every part of the engine
// and of the platform library that walks GBK text asks these functions.
//
// The trail range holds one byte the encoding leaves out, 0x7F (DEL). Two
// readings of the rule exist, each on purpose:
//  - the encoding's: 0x7F is no trail byte. Paths and names follow it, as
//    they are converted through iconv, which refuses such a pair.
//  - the grid's: the bitmap font files keep a glyph cell for every lead and
//    every trail 0x40..0xFE, 0x7F included (126 x 191 cells), and the text
//    code walks strings on that grid. A 0x7F pair is one character there:
//    the bitmap fonts draw its cell, while the code table (and so the
//    TrueType and system fonts) has no character for it.
// Code that only cuts text or breaks it into lines asks IsGbkLeadByte alone
// and keeps a lead together with whatever byte follows it, so no cut ever
// separates a character's two bytes under either reading.
//
// For a zero-terminated string the byte after a lead may be passed as it is:
// the terminator is never a trail byte.
#pragma once

namespace platform {

constexpr unsigned char kGbkLeadFirst = 0x81;
constexpr unsigned char kGbkLeadLast = 0xFE;
constexpr unsigned char kGbkTrailFirst = 0x40;
constexpr unsigned char kGbkTrailLast = 0xFE;
constexpr unsigned char kGbkTrailGap = 0x7F;  // inside the trail range, not in the encoding

// The grid of every (lead, trail) pair, 0x7F trails included.
constexpr int kGbkGridLeads = kGbkLeadLast - kGbkLeadFirst + 1;    // 126
constexpr int kGbkGridTrails = kGbkTrailLast - kGbkTrailFirst + 1;  // 191

constexpr bool IsGbkLeadByte(unsigned char c) { return c >= kGbkLeadFirst && c <= kGbkLeadLast; }
// A trail byte of the grid: 0x40..0xFE.
constexpr bool IsGbkGridTrailByte(unsigned char c) { return c >= kGbkTrailFirst && c <= kGbkTrailLast; }
// A trail byte of the encoding: the grid's without 0x7F.
constexpr bool IsGbkTrailByte(unsigned char c) { return IsGbkGridTrailByte(c) && c != kGbkTrailGap; }

// Whether 'lead' and the byte after it, 'trail', form one double-byte
// character here, as the encoding has it.
constexpr bool IsGbkChar(unsigned char lead, unsigned char trail) {
    return IsGbkLeadByte(lead) && IsGbkTrailByte(trail);
}
// The same on the grid of the font files (0x7F trails count).
constexpr bool IsGbkGridChar(unsigned char lead, unsigned char trail) {
    return IsGbkLeadByte(lead) && IsGbkGridTrailByte(trail);
}
// Cell of a grid character, row by lead: 0 for (0x81, 0x40) up to 24065.
constexpr int GbkGridIndex(unsigned char lead, unsigned char trail) {
    return (lead - kGbkLeadFirst) * kGbkGridTrails + (trail - kGbkTrailFirst);
}

}  // namespace platform
