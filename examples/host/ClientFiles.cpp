#include "ClientFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(uint32_t v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& text(const char* s) {
        while (*s) u8(uint8_t(*s++));
        return *this;
    }
};

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::fprintf(stderr, "engine-host: cannot write %s\n", path.c_str());
    return bool(out);
}

// A key catalogue without keys: it names the folder of loose files beside it
// (Data/Texture1.qar.hash -> Data/Texture1/) and lists nothing to download.
std::vector<uint8_t> EmptyCatalogue() { return Bytes().text("hsah").u32(1).u32(0).u32(0).data; }

// A .tex file of one frame and one uncompressed 32-bit block: each pixel
// 0xAARRGGBB, stored little-endian.
template <typename Pixel>
std::vector<uint8_t> TexFile(int width, int height, Pixel pixel) {
    Bytes b;
    b.u32(0x54455831).u32(20);                      // magic, header size
    b.u32(20).u32(16).u32(1).u32(0).u32(1);         // frame and block header sizes, not animated, delay, 1 frame
    b.u16(width).u16(height).u16(width).u16(height)  // picture and block grid size
        .u16(0).u16(0).u16(0).u16(0)                 // offset, anchor
        .u16(1).u16(1);                              // one column, one row
    b.u8(0).u8(0).u16(0).u16(width).u16(height).u32(width * height * 4).u32(0);  // raw ARGB block
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.u32(pixel(x, y));
    return b.data;
}

// Grass with a darker rim, and water with a lighter wave line.
uint32_t Grass(int x, int y) {
    const bool rim = x == 0 || y == 0 || x == kTileWidth - 1 || y == kTileHeight - 1;
    return rim ? 0xFF2E6B1Fu : 0xFF4C9A2Au + uint32_t((x * 3 + y * 5) % 16) * 0x000100u;
}
uint32_t Water(int x, int y) {
    const bool wave = y == 12 + (x / 8) % 2 * 4;
    return wave ? 0xFFB0D8F0u : 0xFF1F4E8Cu;
}

// 5 x 7 letters, drawn in rows 2..8 of the 6 x 12 cells of asc.fnt.
struct Letter {
    char code;
    const char* rows[7];
};
const Letter kLetters[] = {
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

// asc.fnt: 96 glyphs (codes 32..127) of 12 rows of 6 bits in one bit stream,
// most significant bit first; glyph g starts at bit 72 * g.
std::vector<uint8_t> AsciiFont() {
    std::vector<uint8_t> font(864, 0);
    for (const Letter& letter : kLetters) {
        const int glyph = letter.code - 32;
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (letter.rows[row][column] != '#') continue;
                const int bit = 72 * glyph + 6 * (row + 2) + column;
                font[bit / 8] |= uint8_t(0x80 >> (bit % 8));
            }
        }
    }
    return font;
}

// A 0.3-second 880 Hz beep, 16-bit mono at 22,050 Hz.
std::vector<uint8_t> BeepWav() {
    const int rate = 22050, frames = rate * 3 / 10;
    Bytes b;
    b.text("RIFF").u32(36 + frames * 2).text("WAVE");
    b.text("fmt ").u32(16).u16(1).u16(1).u32(rate).u32(rate * 2).u16(2).u16(16);
    b.text("data").u32(frames * 2);
    for (int i = 0; i < frames; ++i) b.u16(uint16_t(int16_t(12000 * std::sin(2 * M_PI * 880 * i / rate))));
    return b.data;
}

std::vector<uint8_t> Text(const char* text) { return Bytes().text(text).data; }

}  // namespace

bool WriteClientFolder(const std::string& root) {
    const fs::path client(root);
    const fs::path data = client / "Data";
    return Write(client / "ini" / "launcher.ini", Text("[Config]\nFullScreen=0\n")) &&
           Write(client / "ini" / "music.ini", Text("[player]\n0=beep\n")) &&
           Write(data / "Texture1.qar.hash", EmptyCatalogue()) &&
           Write(data / "Texture1" / "timap" / "000" / "00001.tex", TexFile(kTileWidth, kTileHeight, Grass)) &&
           Write(data / "Texture1" / "timap" / "000" / "00002.tex", TexFile(kTileWidth, kTileHeight, Water)) &&
           Write(data / "Data1.qar.hash", EmptyCatalogue()) &&
           Write(data / "Data1" / "music" / "default" / "beep.wav", BeepWav()) &&
           Write(client / "font" / "asc.fnt", AsciiFont());
}
