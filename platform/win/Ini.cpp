#include "platform/win/Ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/DiskFault.h"
#include "platform/win/File.h"
#include "platform/win/Folder.h"
#include "platform/win/Path.h"

namespace platform {

namespace {

// One line of the file, its ending kept apart so it can be written back as read.
struct Line {
    std::string text;    // without the line ending
    std::string ending;  // "\r\n", "\n" or "" for a last line without one
};

struct Entry {
    std::string key;
    std::string value;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

bool ReadFile(const std::string& path, std::string& content) {
    int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    content.clear();
    char buffer[8192];
    // A read that fails is no end of the file: what came before it is not
    // the whole file, and a write must not replace the file with it.
    bool ok = true;
    for (;;) {
        ssize_t n = DiskCallAllowed(DiskCall::Read) ? read(fd, buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            size_t end = nl;
            if (end > pos && content[end - 1] == '\r') {
                --end;
                line.ending = "\r\n";
            } else {
                line.ending = "\n";
            }
            line.text = content.substr(pos, end - pos);
            pos = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The section name of a "[name]" line.
bool ParseSection(std::string_view text, std::string_view& name) {
    std::string_view t = Trim(text);
    if (t.empty() || t.front() != '[') return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

bool IsComment(std::string_view text) {
    std::string_view t = Trim(text);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The key and value of a "key=value" line; a line without '=' is a key alone.
bool ParseEntry(std::string_view text, Entry& entry) {
    std::string_view t = Trim(text);
    if (t.empty() || IsComment(t)) return false;
    size_t eq = t.find('=');
    entry.key = std::string(Trim(t.substr(0, eq)));
    entry.value = eq == std::string_view::npos ? std::string() : std::string(Unquote(Trim(t.substr(eq + 1))));
    return true;
}

// A parsed view of the file: for each section, the lines it spans.
struct Document {
    std::vector<Line> lines;

    // Index of the "[section]" line, or -1.
    long FindSection(std::string_view section) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name;
            if (ParseSection(lines[i].text, name) && platform::EqualsIgnoreAsciiCase(name, section)) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    // One past the last line of the section that starts at 'header'.
    size_t SectionEnd(long header) const {
        size_t i = static_cast<size_t>(header) + 1;
        std::string_view name;
        while (i < lines.size() && !ParseSection(lines[i].text, name)) ++i;
        return i;
    }

    long FindKey(long header, std::string_view key) const {
        size_t end = SectionEnd(header);
        for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
            Entry entry;
            if (ParseEntry(lines[i].text, entry) && platform::EqualsIgnoreAsciiCase(entry.key, key)) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    std::vector<Entry> Entries(long header) const {
        std::vector<Entry> entries;
        size_t end = SectionEnd(header);
        for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
            Entry entry;
            if (ParseEntry(lines[i].text, entry)) entries.push_back(std::move(entry));
        }
        return entries;
    }

    // The line ending new lines get: the file's own, CRLF for a new file.
    std::string Ending() const {
        for (const Line& line : lines) {
            if (!line.ending.empty()) return line.ending;
        }
        return "\r\n";
    }

    std::string Join() const {
        std::string out;
        for (const Line& line : lines) out += line.text + line.ending;
        return out;
    }
};

bool Load(const char* file, Document& doc) {
    std::string content;
    if (!file || !ReadFile(platform::ResolvePath(file), content)) return false;
    doc.lines = SplitLines(content);
    return true;
}

// Copies a list of zero-terminated items closed by one more zero. When it
// does not fit, the list is cut and still closed by two zeros.
uint32_t CopyList(const std::vector<std::string>& items, char* buffer, uint32_t size) {
    std::string list;
    for (const std::string& item : items) {
        list += item;
        list.push_back('\0');
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size > 1) buffer[1] = '\0';
        return static_cast<uint32_t>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

uint32_t CopyString(std::string_view text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Writes are serialised per file so two writers never lose each other's lines.
std::mutex& FileMutex(const std::string& path) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    std::lock_guard<std::mutex> lock(registryMutex);
    std::unique_ptr<std::mutex>& m = mutexes[path];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

// A new file beside 'path', created exclusively under a name of its own so
// that nothing already there (a link planted under a name guessed from the
// process id, a stale temporary) is written through; its descriptor, or -1.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path + ".tmpini." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The old file stays whole until the new one is complete on the disk: the
// content goes into a temporary file, is synced, and is renamed over it.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode) {
    std::string temporary;
    int fd = CreateTemporaryBeside(path, temporary);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content.data(), content.size()) && fchmod(fd, mode) == 0 && SyncFile(fd);
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// Applies one write to the document; false when there is nothing to change.
bool Apply(Document& doc, const char* section, const char* key, const char* value) {
    long header = doc.FindSection(section);
    if (!key) {
        if (header < 0) return false;
        size_t end = doc.SectionEnd(header);
        doc.lines.erase(doc.lines.begin() + header, doc.lines.begin() + static_cast<long>(end));
        return true;
    }
    std::string eol = doc.Ending();
    if (header < 0) {
        if (!value) return false;
        if (!doc.lines.empty() && doc.lines.back().ending.empty()) doc.lines.back().ending = eol;
        doc.lines.push_back({std::string("[") + section + "]", eol});
        doc.lines.push_back({std::string(key) + "=" + value, eol});
        return true;
    }
    long at = doc.FindKey(header, key);
    if (at >= 0) {
        if (!value) {
            doc.lines.erase(doc.lines.begin() + at);
            return true;
        }
        Entry old;
        ParseEntry(doc.lines[static_cast<size_t>(at)].text, old);
        doc.lines[static_cast<size_t>(at)].text = old.key + "=" + value;
        return true;
    }
    if (!value) return false;
    // New keys go after the section's last non-blank line.
    size_t insert = doc.SectionEnd(header);
    while (insert > static_cast<size_t>(header) + 1 && Trim(doc.lines[insert - 1].text).empty()) --insert;
    if (doc.lines[insert - 1].ending.empty()) doc.lines[insert - 1].ending = eol;
    doc.lines.insert(doc.lines.begin() + static_cast<long>(insert), Line{std::string(key) + "=" + value, eol});
    return true;
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                  uint32_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    Document doc;
    bool loaded = Load(file, doc);
    if (!section) {
        std::vector<std::string> names;
        for (const Line& line : doc.lines) {
            std::string_view name;
            if (ParseSection(line.text, name)) names.emplace_back(name);
        }
        return CopyList(names, buffer, size);
    }
    long header = loaded ? doc.FindSection(section) : -1;
    if (!key) {
        std::vector<std::string> keys;
        if (header >= 0) {
            for (Entry& entry : doc.Entries(header)) keys.push_back(std::move(entry.key));
        }
        return CopyList(keys, buffer, size);
    }
    if (header >= 0) {
        long at = doc.FindKey(header, key);
        if (at >= 0) {
            Entry entry;
            ParseEntry(doc.lines[static_cast<size_t>(at)].text, entry);
            return CopyString(entry.value, buffer, size);
        }
    }
    return CopyString(Trim(defaultValue ? defaultValue : ""), buffer, size);
}

int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* file) {
    char text[64];
    if (!section || !key) return defaultValue;
    if (GetPrivateProfileStringA(section, key, "", text, sizeof text, file) == 0) return defaultValue;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) {
        base = 8;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        base = 2;
        p += 2;
    }
    // Unsigned arithmetic: an over-long number wraps instead of overflowing.
    uint32_t value = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9') digit = static_cast<unsigned>(*p - '0');
        else if (*p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F') digit = static_cast<unsigned>(*p - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

uint32_t GetPrivateProfileSectionA(const char* section, char* buffer, uint32_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    Document doc;
    std::vector<std::string> lines;
    if (section && Load(file, doc)) {
        long header = doc.FindSection(section);
        if (header >= 0) {
            size_t end = doc.SectionEnd(header);
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
                std::string_view t = Trim(doc.lines[i].text);
                if (!t.empty() && !IsComment(t)) lines.emplace_back(t);
            }
        }
    }
    return CopyList(lines, buffer, size);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    if (!file || !*file) return false;
    if (!section) return key == nullptr && value == nullptr;  // a flush request: nothing is cached
    std::string path = platform::ResolvePath(file);
    std::lock_guard<std::mutex> lock(FileMutex(path));

    mode_t mode = 0644;
    Document doc;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        // A read-only file is not written, as the original platform refuses it.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
        mode = st.st_mode & 07777;
        std::string content;
        if (!ReadFile(path, content)) return false;
        doc.lines = SplitLines(content);
    }
    if (!Apply(doc, section, key, value)) return true;
    return ReplaceFile(path, doc.Join(), mode);
}

}  // namespace platform
