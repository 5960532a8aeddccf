/*
 * Builds the sound table: twelve category records, each a flat run of 16-byte names, filled either
 * from music.cfg blocks or from music.ini sections. Both loaders clear the table first, so a
 * failed load leaves it empty and Lookup then finds nothing. The fixed table supplies, by category
 * number, the ini section names, the widths used by the ini loader and by Lookup, and the
 * priorities handed out with a name.
 */
#include "audio/AudioConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/AudioReport.h"
#include "core/ByteOrder.h"
#include "core/Failure.h"
#include "platform/win/File.h"
#include "platform/win/Ini.h"

namespace {

struct FixedCategory {
    const char* name;
    int width;
    int priority;
};

// Indexed by category number; ini section names, default record names, Lookup's widths and the
// priorities all come from here.
constexpr FixedCategory kFixed[kAudioCategories] = {
    {"music", 1, 1},   {"control", 1, 1}, {"player", 1, 1},     {"monster", 1, 2},
    {"combine", 1, 2}, {"npc", 1, 2},     {"magic", 1, 1},      {"good", 1, 3},
    {"weapon", 1, 3},  {"envionment", 1, 1}, {"other", 1, 2},   {"bkmusic", 1, 2},
};

constexpr uint64_t kCfgHeader = 24;
constexpr uint64_t kBlockHead = 32;
// Passed to ReadWholeFile as the largest file to read.
constexpr int64_t kMaxCfgBytes = 64 * 1024 * 1024;
constexpr uint32_t kIniSectionChars = 32000;
// Ini numbers above this are skipped, capping a category at 65,536 entries.
constexpr int32_t kMaxIniNumber = 65535;

// Zero-fills first and copies at most 15 characters, so the last byte always stays 0.
void SetName(char (&out)[kAudioNameBytes], const char* name) {
    std::memset(out, 0, sizeof out);
    std::strncpy(out, name, sizeof out - 1);
}


}  // namespace

const char* AudioCategoryName(int category) {
    return category >= 0 && category < kAudioCategories ? kFixed[category].name : "";
}

int AudioCategoryPriority(int category) {
    return category >= 0 && category < kAudioCategories ? kFixed[category].priority : 0;
}

int32_t ParseTableNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        // Capped at 2^32 while reading so long digit runs cannot overflow the 64-bit value, and
        // the clamp below maps the result into int32. Examples: "  -12abc" gives -12,
        // "99999999999" gives 2147483647, "-99999999999" gives -2147483648, "abc" gives 0.
        value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t{1} << 32);
        ++text;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void sAudioConfigManager_t::Clear() {
    count = 0;
    categories.clear();
}

bool sAudioConfigManager_t::LoadCfg(const char* path) {
    return Guarded(audio::kSource, "sAudioConfigManager_t::LoadCfg", audio::kLineLoadCfg, false, [&] {
        Clear();
        std::vector<uint8_t> bytes;
        // True whenever the file was read, even if ParseCfg then rejects it; a null path, an
        // unreadable file or an exception gives false.
        if (!path || !platform::ReadWholeFile(path, kMaxCfgBytes, bytes)) return false;
        ParseCfg(bytes);
        return true;
    });
}

void sAudioConfigManager_t::LoadCfgBytes(const std::vector<uint8_t>& bytes) {
    Clear();
    ParseCfg(bytes);
}

bool sAudioConfigManager_t::ParseCfg(const std::vector<uint8_t>& bytes) {
    // A file of 24 bytes or less, or one without the "CFG " tag, leaves the table empty.
    if (bytes.size() <= kCfgHeader || std::memcmp(bytes.data(), "CFG ", 4) != 0) return false;
    categories.assign(kAudioCategories, sAudioCategory_t{});
    // Every record starts with its fixed name and no entries, so categories after the walk stops
    // stay empty.
    for (int i = 0; i < kAudioCategories; ++i) SetName(categories[i].name, kFixed[i].name);
    uint64_t offset = kCfgHeader;
    const uint64_t total = bytes.size();
    for (int i = 0; i < kAudioCategories; ++i) {
        // offset never passes total, since each accepted block fits in what is left, so this
        // subtraction cannot wrap.
        if (total - offset < 8) break;
        const uint8_t* block = bytes.data() + offset;
        uint64_t size = ReadU32(block + 4);
        if (size == 0) break;
        if (size < kBlockHead || size > total - offset) break;
        // Read as signed 32-bit values, so a stored 0xFFFFFFFF becomes -1 and is rejected below.
        int64_t width = static_cast<int32_t>(ReadU32(block + 24));
        int64_t entries = static_cast<int32_t>(ReadU32(block + 28));
        if (entries < 0 || (entries > 0 && width <= 0)) break;
        // Example: width 1 and count 10 give 160 name bytes, so the block's size must be at least
        // 192.
        uint64_t nameBytes = entries > 0 ? static_cast<uint64_t>(entries) * static_cast<uint64_t>(width) * 16 : 0;
        if (nameBytes > size - kBlockHead) break;
        sAudioCategory_t& record = categories[i];
        for (const FixedCategory& fixed : kFixed) {
            if (std::strncmp(fixed.name, reinterpret_cast<const char*>(block), 4) == 0) {
                SetName(record.name, fixed.name);
                break;
            }
        }
        // The record name ends up as the block's own 16 bytes with the last one forced to 0; block
        // i fills category i by position.
        std::memcpy(record.name, block + 8, kAudioNameBytes);
        record.name[kAudioNameBytes - 1] = 0;
        record.width = static_cast<int32_t>(width);
        record.count = static_cast<int32_t>(entries);
        record.names.assign(block + kBlockHead, block + kBlockHead + nameBytes);
        // The next block starts size bytes on, so a block may hold bytes past its names.
        offset += size;
    }
    return true;
}

bool sAudioConfigManager_t::LoadIni(const char* path) {
    return Guarded(audio::kSource, "sAudioConfigManager_t::LoadIni", audio::kLineLoadIni, false, [&] {
        Clear();
        if (!path || !*path) return false;
        // Every category gets a record with its fixed name and width even when the file or its
        // section is missing.
        categories.assign(kAudioCategories, sAudioCategory_t{});
        std::vector<char> section(kIniSectionChars + 2);
        for (int c = 0; c < kAudioCategories; ++c) {
            sAudioCategory_t& record = categories[c];
            SetName(record.name, kFixed[c].name);
            record.width = kFixed[c].width;
            std::fill(section.begin(), section.end(), 0);
            // A section comes back as NUL-separated lines ending in an empty one; the two extra
            // zeroed chars keep that end in place at full length.
            GetPrivateProfileSectionA(kFixed[c].name, section.data(), kIniSectionChars, path);
            // The section's lines up to the first one without '='.
            std::vector<std::string> lines;
            for (const char* line = section.data(); *line; line += std::strlen(line) + 1) {
                if (!std::strchr(line, '=')) break;
                lines.emplace_back(line);
            }
            int32_t largest = 0;
            for (const std::string& line : lines) {
                int32_t n = ParseTableNumber(line.c_str());
                if (n >= 0 && n <= kMaxIniNumber) largest = std::max(largest, n + 1);
            }
            // count is one past the largest valid number, at least 1: lines "3=a" and "7=b" give 8
            // entries, with 0-2 and 4-6 left empty.
            record.count = std::max(largest, 1);
            record.names.assign(static_cast<size_t>(record.count) * record.width * kAudioNameBytes, 0);
            for (const std::string& line : lines) {
                int32_t n = ParseTableNumber(line.c_str());
                if (n < 0 || n > kMaxIniNumber) continue;
                std::string value = line.substr(line.find('=') + 1);
                // The value after '=' loses any ';' comment and its leading tabs, then splits on
                // commas, tabs or newlines into at most width tokens.
                value = value.substr(0, value.find(';'));
                size_t start = value.find_first_not_of('\t');
                value = start == std::string::npos ? "" : value.substr(start);
                int token = 0;
                size_t pos = 0;
                while (token < record.width && pos <= value.size()) {
                    size_t end = value.find_first_of(",\t\n", pos);
                    std::string text = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
                    size_t lead = text.find_first_not_of(" \t");
                    text = lead == std::string::npos ? "" : text.substr(lead);
                    // Each token loses leading blanks, is cut at ';', '*' or a tab and to 15
                    // characters, then loses trailing spaces: " drum.wav " becomes "drum.wav". The
                    // zero-filled buffer keeps the 16th byte 0.
                    text = text.substr(0, std::min<size_t>(text.find_first_of(";*\t"), 15));
                    while (!text.empty() && text.back() == ' ') text.pop_back();
                    // Token t of number n lands in the 16-byte cell n * width + t.
                    char* slot = record.names.data() + (static_cast<size_t>(n) * record.width + token) * 16;
                    std::memcpy(slot, text.data(), text.size());
                    ++token;
                    if (end == std::string::npos) break;
                    pos = end + 1;
                }
            }
        }
        return true;
    });
}

const char* sAudioConfigManager_t::Lookup(int category, int index, int* priority) const {
    if (categories.empty() || category < 0 || category >= kAudioCategories) return nullptr;
    const sAudioCategory_t& record = categories[category];
    // The range comes from the fixed width, and index is read unsigned, so -1 becomes 4294967295
    // and is rejected; with count 8 and width 1 only 0 to 7 pass.
    uint64_t limit = static_cast<uint64_t>(std::max(record.count, 0)) * kFixed[category].width;
    if (static_cast<uint32_t>(index) >= limit) return nullptr;
    // A second check against the stored bytes, since a cfg record's own width can differ from the
    // fixed one.
    if (static_cast<uint64_t>(static_cast<uint32_t>(index) + 1) * 16 > record.names.size()) return nullptr;
    if (priority) *priority = kFixed[category].priority;
    return record.names.data() + static_cast<size_t>(static_cast<uint32_t>(index)) * 16;
}

std::string sAudioConfigManager_t::Name(int category, int index) const {
    const char* name = Lookup(category, index);
    if (!name) return "";
    // strnlen stops at 16 bytes, so a name filling its whole cell with no zero still ends there.
    return std::string(name, strnlen(name, kAudioNameBytes));
}
