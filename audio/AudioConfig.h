// The sound table: category and number -> a short file name.
//
// music.cfg (binary, little-endian): "CFG " and 20 header bytes, then up to
// twelve category blocks { key[4], size u32, name[16], width i32, count i32,
// count x width names of 16 bytes }, a size of 0 ending the list. The walk
// stops at the first block that is shorter than its 32-byte head, reaches
// past the file, has a negative count, a width of 0 or less under a positive
// count, or names that do not fit in the block; blocks read before it stay.
// music.ini: one section per category, lines "number=name"; numbers above
// 65,535 are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kAudioCategories = 12;
constexpr int kAudioNameBytes = 16;

struct sAudioCategory_t {
    char name[kAudioNameBytes] = {};
    int32_t width = 1;
    int32_t count = 0;
    std::vector<char> names;  // count x width x 16 bytes
};

struct sAudioConfigManager_t {
    // Loads music.cfg by full path; true when the file could be read at all.
    bool LoadCfg(const char* path);
    // Loads music.cfg bytes already read (what LoadCfg does after reading).
    void LoadCfgBytes(const std::vector<uint8_t>& bytes);
    // Loads music.ini; false only for an empty path or an internal failure.
    bool LoadIni(const char* path);
    // The 16-byte name of (category, index), or null; 'priority' gets the
    // category's fixed priority. Callers treat an empty name as none.
    const char* Lookup(int category, int index, int* priority = nullptr) const;
    // The name as a string ("" for none).
    std::string Name(int category, int index) const;
    void Clear();

    int32_t count = 0;
    std::vector<sAudioCategory_t> categories;  // empty when nothing is loaded

private:
    bool ParseCfg(const std::vector<uint8_t>& bytes);
};

// The fixed category table.
const char* AudioCategoryName(int category);
int AudioCategoryPriority(int category);

// Reads a decimal number as the table does: optional blanks and sign, then
// digits up to the first other character; no digits read as 0. Values are
// clamped to the int32 range.
int32_t ParseTableNumber(const char* text);
